# Shared by the no-I/O tests: run a program under strace and find in the trace
# anything that writes a file, changes the file system or talks to a network.
# Source it; every function reports on standard error.

# CTest's SKIP_RETURN_CODE for these tests: strace cannot run here.
NOIO_SKIP=77

# Exits with NOIO_SKIP when this process may not trace its children (a
# container without ptrace, a Yama policy); any other failure of strace fails.
noio_require_ptrace() {
    command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 1; }
    local out
    if ! out=$(strace -f -qq -o /dev/null true 2>&1); then
        if grep -qi 'ptrace.*\(not permitted\|permission denied\)' <<<"$out"; then
            echo "SKIP: ptrace is not permitted here: $out" >&2
            exit "$NOIO_SKIP"
        fi
        echo "strace does not work: $out" >&2
        exit 1
    fi
}

# A scratch directory with a fresh home, per-user directories, working
# directory and temporary folder (NOIO_DIR/tmp, for a program's TMPDIR), all
# empty; removed on exit. Sets NOIO_DIR and exports HOME and XDG_*.
noio_fresh_home() {
    NOIO_DIR=$(mktemp -d)
    [[ -n "${NOIO_KEEP:-}" ]] || trap 'rm -rf "$NOIO_DIR"' EXIT
    mkdir -p "$NOIO_DIR"/{home,cache,config,data,state,runtime,cwd,tmp,out}
    chmod 700 "$NOIO_DIR/runtime"
    export HOME=$NOIO_DIR/home XDG_CACHE_HOME=$NOIO_DIR/cache XDG_CONFIG_HOME=$NOIO_DIR/config \
        XDG_DATA_HOME=$NOIO_DIR/data XDG_STATE_HOME=$NOIO_DIR/state XDG_RUNTIME_DIR=$NOIO_DIR/runtime
}

# noio_trace <trace file> <command...>: runs the command in the scratch working
# directory under strace, following every child; standard input and output
# are the caller's. Returns the command's status.
noio_trace() {
    local trace=$1
    shift
    (cd "$NOIO_DIR/cwd" && exec strace -f -qq -e trace=%file,%network -e signal=none -o "$trace" "$@")
}

# Calls that change the file system whatever their arguments.
NOIO_CHANGING_CALLS='creat|mkdir|mkdirat|rename|renameat|renameat2|unlink|unlinkat|rmdir|link|linkat|symlink|symlinkat|truncate|mknod|mknodat|chmod|fchmodat|chown|lchown|fchownat|utime|utimes|utimensat|futimesat|setxattr|lsetxattr|removexattr|lremovexattr'

# noio_violations <trace file> [forbidden path...]: prints every traced call
# that opens a file for writing or creates one, changes the file system (a
# socket bound to a path is a file), makes or reaches an internet socket, or
# names one of the forbidden paths (outside the program's own execve). Prints
# nothing for a clean trace.
noio_violations() {
    local trace=$1
    shift
    # Strip strace's "pid " prefix so that each line starts with the call.
    # Opening /dev/null writes nothing; a mkdir that finds the folder there
    # (the per-user runtime folder, checked by Qt), or that fails because the
    # path runs through a file, makes nothing.
    sed -E 's/^[0-9]+ +//' "$trace" |
        grep -v -E -e '^open(at)?\((AT_FDCWD, )?"/dev/null",' -e '^mkdir(at)?\(.* (EEXIST|ENOTDIR) ' |
        grep -E \
        -e '^(open|openat|openat2)\(.*O_(WRONLY|RDWR|CREAT|TRUNC|APPEND)' \
        -e "^($NOIO_CHANGING_CALLS)\(" \
        -e '^socket\(AF_INET' \
        -e '^(connect|bind|sendto|sendmsg)\(.*AF_INET' \
        -e '^bind\(.*sun_path="'
    local path
    for path in "$@"; do
        sed -E 's/^[0-9]+ +//' "$trace" | grep -v '^execve(' | grep -F -e "$path"
    done
    return 0
}

# noio_started <trace file>: the programs the trace shows started, one a line.
noio_started() {
    sed -E -n 's/^([0-9]+ +)?execve\("([^"]*)".* = 0$/\2/p' "$1"
}

# Proves on a program that does write, create, remove, bind a socket to a
# path and open an internet one that noio_violations finds each kind, and
# that noio_started names what it starts, so that a clean trace means
# something.
noio_self_check() {
    local trace=$NOIO_DIR/out/self-check.trace
    noio_trace "$trace" bash -c ': >written; mkdir made; rmdir made; rm written;
        exec 3<>/dev/tcp/127.0.0.1/9 2>/dev/null; cat forbidden.qss;
        python3 -c "import socket; socket.socket(socket.AF_UNIX).bind(\"bound\")"; rm -f bound' \
        >/dev/null 2>&1 || true
    local found
    found=$(noio_violations "$trace" forbidden.qss)
    local kind
    for kind in 'O_CREAT' '^mkdir(' '^rmdir(' '^unlink' '^socket(AF_INET' 'forbidden.qss' \
        '^bind(.*bound'; do
        if ! grep -q -e "$kind" <<<"$found"; then
            echo "self-check: the trace check missed $kind in:" >&2
            echo "$found" >&2
            exit 1
        fi
    done
    if ! noio_started "$trace" | grep -q '/python3'; then
        echo "self-check: noio_started missed python3 in $trace" >&2
        exit 1
    fi
}

# noio_expect_clean <trace file> [forbidden path...]: fails the test when the
# trace shows any violation, or when it traced nothing of the program.
noio_expect_clean() {
    local trace=$1
    shift
    if ! grep -q 'execve(' "$trace" || ! grep -q 'openat(' "$trace"; then
        echo "FAIL: the trace $trace shows nothing of the program" >&2
        exit 1
    fi
    local found
    found=$(noio_violations "$trace" "$@")
    if [[ -n "$found" ]]; then
        echo "FAIL: the program wrote, changed the file system or used the network:" >&2
        echo "$found" >&2
        exit 1
    fi
}

# Fails the test when anything was left in the scratch home, per-user
# directories, working directory or temporary folder.
noio_expect_nothing_written() {
    local left
    left=$(cd "$NOIO_DIR" && find home cache config data state runtime cwd tmp -mindepth 1)
    if [[ -n "$left" ]]; then
        echo "FAIL: files were left behind in $NOIO_DIR:" >&2
        echo "$left" >&2
        exit 1
    fi
}
