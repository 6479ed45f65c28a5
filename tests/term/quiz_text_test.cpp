// The quiz-text program as a script sees it: input through a pipe, the whole
// of standard output and standard error, and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gnu/libc-version.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quiz_fixture.h"
#include "winsys/utf.h"

extern char** environ;

namespace {

// The test's environment without its locale, and `locale` (NAME=value
// entries) in its place: the program's output depends on it.
class Environment {
public:
    explicit Environment(const std::vector<std::string>& locale = {})
    {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view e(*entry);
            if (e.starts_with("LANG=") || e.starts_with("LANGUAGE=") || e.starts_with("LC_") ||
                e.starts_with("LOCPATH=")) {
                continue;
            }
            entries_.emplace_back(e);
        }
        entries_.insert(entries_.end(), locale.begin(), locale.end());
        for (std::string& entry : entries_) pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char** Get() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

struct Outcome {
    std::string Out;
    std::string Err;
    int Status = -1;  // the exit status, or minus the signal that ended it
    long PeakRssKiB = 0;
};

enum class Stdout { Pipe, ReaderGone, Closed };
// What standard input is: the pipe the input is written to, or one that
// cannot be read.
enum class Stdin { Pipe, NonBlockingPipe, Closed, Directory, WriteOnly, DevNull, ResetAfterALine };

// What is written to standard input: `Head`, then `FillBytes` of 'x' made
// as they are written (the test holds no copy of them), then `Tail`.
struct Feed {
    Feed(std::string head = "", std::size_t fillBytes = 0, std::string tail = "")
        : Head(std::move(head)), FillBytes(fillBytes), Tail(std::move(tail))
    {
    }
    Feed(const char* head) : Head(head) {}
    std::string Head;
    std::size_t FillBytes = 0;
    std::string Tail;
    std::string TailAfter;  // the tail waits until standard output shows this, and the
                            // program sleeps on its next read

    std::size_t Size() const { return Head.size() + FillBytes + Tail.size(); }
    // The bytes from `at` on, as many as come in one piece.
    std::string_view From(std::size_t at) const
    {
        static const std::string fill(64 * 1024, 'x');
        if (at < Head.size()) return std::string_view(Head).substr(at);
        at -= Head.size();
        if (at < FillBytes)
            return std::string_view(fill).substr(0, std::min(fill.size(), FillBytes - at));
        return std::string_view(Tail).substr(at - FillBytes);
    }
};

void Check(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

// Whether the process sleeps (waits on a read, say) rather than runs.
bool Sleeps(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    const std::size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

// Runs quiz-text with `input` on its standard input, collecting what it
// writes until it ends.
Outcome RunQuizText(const Feed& input, Stdout stdoutMode = Stdout::Pipe,
                    Stdin stdinMode = Stdin::Pipe, Environment environment = Environment())
{
    std::signal(SIGPIPE, SIG_IGN);  // here, not in the child: see SETSIGDEF below
    int in[2], out[2], err[2];
    Check(pipe(in) == 0 && pipe(out) == 0 && pipe(err) == 0, "pipe");
    // A socket whose peer is gone with data unread: the line the peer sent
    // is read, the next read fails (ECONNRESET), whenever it comes.
    int socket[2] = {-1, -1};
    if (stdinMode == Stdin::ResetAfterALine) {
        Check(socketpair(AF_UNIX, SOCK_STREAM, 0, socket) == 0, "socketpair");
        Check(write(socket[0], "\n", 1) == 1 && write(socket[1], "x", 1) == 1, "write");
        close(socket[0]);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (stdinMode) {
    case Stdin::NonBlockingPipe:
        // As a shell may leave it: reads find nothing yet (EAGAIN) until
        // the input is written.
        Check(fcntl(in[0], F_SETFL, O_NONBLOCK) == 0, "fcntl");
        [[fallthrough]];
    case Stdin::Pipe:
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        break;
    case Stdin::Closed:
        posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
        break;
    case Stdin::Directory:
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/", O_RDONLY | O_DIRECTORY, 0);
        break;
    case Stdin::WriteOnly:
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_WRONLY, 0);
        break;
    case Stdin::DevNull:
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        break;
    case Stdin::ResetAfterALine:
        posix_spawn_file_actions_adddup2(&actions, socket[1], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, socket[1]);
        break;
    }
    if (stdoutMode == Stdout::Closed) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    // The program must cope with a default SIGPIPE, as it gets from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    if (stdoutMode == Stdout::ReaderGone) {
        close(out[0]);  // every write the program makes meets a closed pipe
        out[0] = -1;
    }
    char* argv[] = {const_cast<char*>(QUIZ_TEXT), nullptr};
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, QUIZ_TEXT, &actions, &attributes, argv, environment.Get());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (socket[1] >= 0) close(socket[1]);
    Check(spawned == 0, "posix_spawn");

    Outcome outcome;
    std::size_t written = 0;
    pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[3] = {nullptr, &outcome.Out, &outcome.Err};
    if (input.Size() == 0) {
        close(in[1]);
        fds[0].fd = -1;
    }
    while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
        const bool tailHeld =
            !input.TailAfter.empty() && fds[0].fd >= 0 &&
            written == input.Head.size() + input.FillBytes &&
            (outcome.Out.find(input.TailAfter) == std::string::npos || !Sleeps(child));
        fds[0].events = tailHeld ? 0 : POLLOUT;
        Check(poll(fds, 3, tailHeld ? 1 : -1) >= 0, "poll");
        if (fds[0].fd >= 0 && (fds[0].revents & ~POLLOUT) != 0) {  // the program is gone
            close(in[1]);
            fds[0].fd = -1;
        }
        if (fds[0].fd >= 0 && (fds[0].revents & POLLOUT) != 0) {
            const std::string_view piece = input.From(written);
            const ssize_t n = write(in[1], piece.data(), piece.size());
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.Size()) {  // done, or the program stopped reading
                close(in[1]);
                fds[0].fd = -1;
            }
        }
        for (int i = 1; i < 3; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    int status = 0;
    rusage usage{};
    Check(wait4(child, &status, 0, &usage) == child, "wait4");
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    outcome.PeakRssKiB = usage.ru_maxrss;
    return outcome;
}

// What the pages show, from the tests' own account of the quiz.
std::string Utf8(std::u16string_view text) { return winsys::ToUtf8(text); }
const fixture::Page& QuestionPage(int number)
{
    return fixture::Pages[static_cast<std::size_t>(fixture::FirstQuestionPage() + number - 1)];
}
const int Questions = fixture::QuestionCount();

std::string PageLines(int page)
{
    const fixture::Page& row = fixture::Pages[static_cast<std::size_t>(page)];
    return Utf8(row.Label) + "\n[" + Utf8(row.Button) + "]\n";
}
const std::string Introduction = PageLines(0);
const std::string Welcome = PageLines(1);
// The keys that work, as each kind of page has them.
const std::string Hint = "请输入 1、2、3 选择答案，直接回车继续，q 退出\n";
const std::string ButtonHint = "请直接回车继续，q 退出\n";
const std::string LeaveHint = "请输入 q 退出\n";

// The option lines of question `number` (1 on) with option `selected`
// (1 to 3, or 0 for none) marked.
std::string OptionLines(int number, int selected)
{
    std::string lines;
    for (int i = 0; i < 3; ++i) {
        lines += (i + 1 == selected ? "(*) " : "( ) ") +
                 Utf8(QuestionPage(number).Options[static_cast<std::size_t>(i)]) + "\n";
    }
    return lines;
}

std::string Question(int number)
{
    return Utf8(QuestionPage(number).Label) + "\n" + OptionLines(number, 0) + "[" +
           Utf8(QuestionPage(number).Button) + "]\n";
}

std::string Result(int score) { return Utf8(fixture::ResultText(score)) + "\n"; }

std::string Repeat(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// Every page answered by the key, and what the program shows for it.
const std::string ByTheKey = [] {
    std::string input = "\n\n";
    for (const char key : fixture::Key())
        input += std::string(1, static_cast<char>('1' + key - 'A')) + "\n\n";
    return input;
}();
std::string ByTheKeyTranscript()
{
    std::string transcript = Introduction + Welcome;
    for (int q = 1; q <= Questions; ++q) {
        transcript +=
            Question(q) + OptionLines(q, fixture::Key()[static_cast<std::size_t>(q - 1)] - 'A' + 1);
    }
    return transcript + Result(fixture::MaxScore);
}

TEST(QuizText, WalkByTheKeyMatchesTheTranscript)
{
    const Outcome run = RunQuizText(ByTheKey);
    EXPECT_EQ(run.Out, ByTheKeyTranscript());
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
}

// Standard input left non-blocking is waited on, not taken for an error or
// for the end.
TEST(QuizText, NonBlockingInputIsWaitedOn)
{
    Feed input("\n\n1\n", 0, "\n");
    input.TailAfter = OptionLines(1, 1);  // the program reads on, and finds nothing yet
    const Outcome run = RunQuizText(input, Stdout::Pipe, Stdin::NonBlockingPipe);
    EXPECT_EQ(run.Out, Introduction + Welcome + Question(1) + OptionLines(1, 1) + Question(2));
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
}

struct ScoreCase {
    const char* Name;
    const char* Answers;  // per question: the letter chosen, or '-' for none
    const char* Form;     // how the letter is typed: "1" digits, "a" or "A" letters, " 1 \r" padded
};
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.Name; }

class QuizTextScore : public testing::TestWithParam<ScoreCase> {};

// Starts, answers each question as given, ends on the result page with the
// end of input.
TEST_P(QuizTextScore, EveryPageAndTheScore)
{
    const ScoreCase& c = GetParam();
    std::string input = "\n\n";
    std::string expected = Introduction + Welcome;
    const std::string answers = std::string(c.Answers) + std::string(Questions, '-');
    for (int q = 1; q <= Questions; ++q) {
        expected += Question(q);
        const char letter = answers[static_cast<std::size_t>(q - 1)];
        if (letter != '-') {
            const int option = letter - 'A' + 1;
            std::string typed = c.Form;
            for (char& ch : typed) {
                if (ch == '1') ch = static_cast<char>('0' + option);
                if (ch == 'a') ch = static_cast<char>('a' + option - 1);
                if (ch == 'A') ch = static_cast<char>('A' + option - 1);
            }
            input += typed + "\n";
            expected += OptionLines(q, option);
        }
        input += "\n";
    }
    expected += Result(fixture::ScoreOf(answers));

    const Outcome run = RunQuizText(input);
    EXPECT_EQ(run.Out, expected);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
}

INSTANTIATE_TEST_SUITE_P(Patterns, QuizTextScore,
                         testing::Values(ScoreCase{"Digits", "ABCBCBCCBB", "1"},
                                         ScoreCase{"NoneSelected", "", "1"},
                                         ScoreCase{"FirstFiveLowerCase", "ABCBC", "a"},
                                         ScoreCase{"UpperCase", "ABCACBACBB", "A"},
                                         ScoreCase{"Padded", "BAACACABCA", " 1 \r"},
                                         ScoreCase{"Tabbed", "AACBBACCAB", "\ta  "}),
                         [](const auto& info) { return info.param.Name; });

struct TranscriptCase {
    const char* Name;
    std::string Input;
    std::string Expected;
};
void PrintTo(const TranscriptCase& c, std::ostream* os) { *os << c.Name; }

class QuizTextTranscript : public testing::TestWithParam<TranscriptCase> {};

TEST_P(QuizTextTranscript, ShowsExactlyThis)
{
    const Outcome run = RunQuizText(GetParam().Input);
    EXPECT_EQ(run.Out, GetParam().Expected);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
}

const std::string ToResult =
    Repeat("\n", fixture::ResultPage);  // from the introduction, no answers
const std::string ResultPage = [] {
    std::string all = Introduction + Welcome;
    for (int q = 1; q <= Questions; ++q) all += Question(q);
    return all + Result(0);
}();

INSTANTIATE_TEST_SUITE_P(
    Input, QuizTextTranscript,
    testing::Values(
        TranscriptCase{"EndOfInputOnTheIntroduction", "", Introduction},
        TranscriptCase{"EndOfInputOnAQuestion", "\n\n2\n",
                       Introduction + Welcome + Question(1) + OptionLines(1, 2)},
        TranscriptCase{"LastLineWithoutNewline", "\n\nb",
                       Introduction + Welcome + Question(1) + OptionLines(1, 2)},
        TranscriptCase{"QuitOnAQuestionReadsNoFurther", "\n\nq\n\n",
                       Introduction + Welcome + Question(1)},
        TranscriptCase{"UpperCaseQuitOnTheIntroduction", "Q\n\n", Introduction},
        TranscriptCase{"QuitOnTheResultPage", ToResult + "q\n", ResultPage},
        TranscriptCase{"EmptyLinesOnTheResultPageDoNothing", ToResult + "\n\n \n", ResultPage},
        TranscriptCase{"NotUnderstoodOnAQuestion", "\n\n2\nx\n4\n0\n12\nd\nab\n下一题\nqq\n\n",
                       Introduction + Welcome + Question(1) + OptionLines(1, 2) + Repeat(Hint, 8) +
                           Question(2)},
        TranscriptCase{"OptionKeysWhereNoOptionIsShown", "1\na\nC\n\n",
                       Introduction + Repeat(ButtonHint, 3) + Welcome},
        TranscriptCase{"NotUnderstoodOnTheWelcomePage", "\nx\n",
                       Introduction + Welcome + ButtonHint},
        TranscriptCase{"NotUnderstoodOnTheResultPage", ToResult + "1\nx\n",
                       ResultPage + Repeat(LeaveHint, 2)},
        // Lines at the bound are answers; longer ones, blanks or not, are not.
        TranscriptCase{"LineAtTheBound", "\n\n" + std::string(4095, ' ') + "2\n",
                       Introduction + Welcome + Question(1) + OptionLines(1, 2)},
        TranscriptCase{"LineAtTheBoundAndACarriageReturn",
                       "\n\n" + std::string(4095, '\t') + "2\r\n",
                       Introduction + Welcome + Question(1) + OptionLines(1, 2)},
        TranscriptCase{"LineOverTheBound", "\n\n" + std::string(4096, ' ') + "2\n\n",
                       Introduction + Welcome + Question(1) + Hint + Question(2)},
        TranscriptCase{"BlankLineOverTheBoundDoesNotPress", std::string(4097, ' ') + "\n",
                       Introduction + ButtonHint},
        TranscriptCase{"LongLineCutByTheEnd", "\n\n" + std::string(70000, '3'),
                       Introduction + Welcome + Question(1) + Hint},
        TranscriptCase{"OneOptionAtMost", "\n\n2\n1\n3\n3\n\n",
                       Introduction + Welcome + Question(1) + OptionLines(1, 2) +
                           OptionLines(1, 1) + OptionLines(1, 3) + OptionLines(1, 3) + Question(2)},
        TranscriptCase{"BlanksAndCarriageReturns", "\r\n\t\n  b \r\n \r\n",
                       Introduction + Welcome + Question(1) + OptionLines(1, 2) + Question(2)}),
    [](const auto& info) { return info.param.Name; });

// The last selection is the one that counts: another option then the key on
// question 1 earns its points, the key then another option does not.
TEST(QuizText, TheLastSelectionCounts)
{
    const std::string rest = Repeat("\n", Questions);
    const int key = QuestionPage(1).Key - 'A';
    const std::string right(1, static_cast<char>('1' + key));
    const std::string other(1, static_cast<char>('1' + (key + 1) % 3));
    EXPECT_TRUE(RunQuizText("\n\n" + other + "\n" + right + "\n" + rest)
                    .Out.ends_with(Result(fixture::PointsPerQuestion)));
    EXPECT_TRUE(RunQuizText("\n\n" + right + "\n" + other + "\n" + rest).Out.ends_with(Result(0)));
}

// However long a line, the program holds no more of it than the bound: a
// line of 64 MiB costs no more memory than none.
TEST(QuizText, ALongLineKeepsMemoryFlat)
{
    const Outcome shortRun = RunQuizText("\n\nx\n2\n");
    const Outcome longRun = RunQuizText(Feed("\n\n", 64 << 20, "\n2\n"));
    EXPECT_EQ(longRun.Out, shortRun.Out);
    EXPECT_EQ(longRun.Status, 0);
    EXPECT_LT(longRun.PeakRssKiB, shortRun.PeakRssKiB + 16 * 1024)
        << "peak RSS " << shortRun.PeakRssKiB << " KiB without the line";
}

struct StdinCase {
    const char* Name;
    Stdin Mode;
    std::string Out;
    int Status;
    std::string Err;  // the whole of standard error
};
void PrintTo(const StdinCase& c, std::ostream* os) { *os << c.Name; }

class QuizTextStdin : public testing::TestWithParam<StdinCase> {};

// Only a real end of input closes the window with status 0; standard input
// that cannot be read is a run-time error that says why.
TEST_P(QuizTextStdin, ReadErrorIsAnError)
{
    const Outcome run = RunQuizText("", Stdout::Pipe, GetParam().Mode);
    EXPECT_EQ(run.Status, GetParam().Status);
    EXPECT_EQ(run.Out, GetParam().Out);
    EXPECT_EQ(run.Err, GetParam().Err);
}

std::string ReadError(const std::string& cause)
{
    return "运行时错误：窗口操作失败\n\n无法读取标准输入：" + cause + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, QuizTextStdin,
    testing::Values(
        StdinCase{"EmptyPipe", Stdin::Pipe, Introduction, 0, ""},
        StdinCase{"DevNull", Stdin::DevNull, Introduction, 0, ""},
        StdinCase{"Closed", Stdin::Closed, Introduction, 1, ReadError("未打开，或不可读")},
        StdinCase{"Directory", Stdin::Directory, Introduction, 1, ReadError("是一个目录")},
        StdinCase{"WriteOnly", Stdin::WriteOnly, Introduction, 1, ReadError("未打开，或不可读")},
        StdinCase{"FailingMidRun", Stdin::ResetAfterALine, Introduction + Welcome, 1,
                  ReadError("连接被对方重置")}),
    [](const auto& info) { return info.param.Name; });

// At a real terminal, as a user types: Enter, Enter, then "b" and Ctrl-D
// twice (the first hands over the partial line, the second ends the input).
// The keys of each kind of page once; the answer's lines start a line of
// their own instead of following the echoed "b".
TEST(QuizText, AtATerminal)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    for (int fd : {master, terminal, out[0], out[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    char* argv[] = {const_cast<char*>(QUIZ_TEXT), nullptr};
    pid_t child = 0;
    Environment environment;
    const int spawned = posix_spawn(&child, QUIZ_TEXT, &actions, nullptr, argv, environment.Get());
    posix_spawn_file_actions_destroy(&actions);
    close(terminal);
    close(out[1]);
    ASSERT_EQ(spawned, 0);

    const char typed[] = "\n\nb\x04\x04";  // Ctrl-D is the terminal's end-of-file key
    ASSERT_EQ(write(master, typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(master);  // only now: a hang-up would end the input early
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(shown, "\n==== Form1 ====\n" + Introduction + ButtonHint + "> " +
                         "\n==== Form1 ====\n" + Welcome + "> " + "\n==== Form1 ====\n" +
                         Question(1) + Hint + "> " + "\n" + OptionLines(1, 2) + "> \n");
}

// A failed write ends the program cleanly: reported, status 1, no signal.
TEST(QuizText, UnwritableOutputEndsWithAReport)
{
    for (const Stdout mode : {Stdout::ReaderGone, Stdout::Closed}) {
        const Outcome run = RunQuizText("\n\n\n", mode);
        EXPECT_EQ(run.Status, 1) << static_cast<int>(mode);
        EXPECT_NE(run.Err.find("无法写入标准输出"), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

// A program run to its end, its output dropped: its exit status, or -1.
int RunQuietly(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A charmap of ASCII under a name iconv has no converter for.
constexpr std::string_view UnknownCodeset = "QUIZ-UNKNOWN";
std::string UnknownCharmap(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder / "unknown.charmap";
    std::ofstream file(path);
    file << "<code_set_name> " << UnknownCodeset << "\nCHARMAP\n";
    char line[32];
    for (int c = 0; c < 0x80; ++c) {
        std::snprintf(line, sizeof line, "<U%04X> /x%02x\n", c, c);
        file << line;
    }
    file << "END CHARMAP\n";
    return path.string();
}

// The locale `name`, made by localedef from `source` and `charmap` into a
// folder of the build tree, so that the test needs none of the system's
// locales: made once, by whichever test gets there first. The folder for
// LOCPATH, or nothing when localedef cannot make it.
std::optional<std::string> MadeLocale(const std::string& name, const std::string& source,
                                      const std::string& charmap)
{
    namespace fs = std::filesystem;
    // Per C library version: another one may not read the files.
    const fs::path folder = fs::path(LOCALE_DIR) / gnu_get_libc_version();
    if (fs::exists(folder / name / "LC_CTYPE")) return folder.string();
    fs::create_directories(folder);
    std::string scratch = (folder / "making.XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) return std::nullopt;
    const std::string map = charmap == UnknownCodeset ? UnknownCharmap(scratch) : charmap;
    // Status 1 is a warning (a character of the source the charmap lacks);
    // the locale is made all the same.
    const int status = RunQuietly(
        {"localedef", "-c", "-i", source, "-f", map, (fs::path(scratch) / name).string()});
    std::error_code ignored;
    if (status == 0 || status == 1) fs::rename(fs::path(scratch) / name, folder / name, ignored);
    fs::remove_all(scratch, ignored);
    if (!fs::exists(folder / name / "LC_CTYPE")) return std::nullopt;
    return folder.string();
}

// `bytes` read as text in `codeset`; nothing where they are not valid text in it.
std::optional<std::wstring> Decode(const std::string& bytes, const char* codeset)
{
    const iconv_t converter = iconv_open("WCHAR_T", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::wstring text(bytes.size() + 1, L'\0');
    std::string input = bytes;
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = reinterpret_cast<char*>(text.data());
    std::size_t outLeft = text.size() * sizeof(wchar_t);
    const std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    text.resize(text.size() - outLeft / sizeof(wchar_t));
    return text;
}

// Whether `shown` is `expected` but for characters the codeset has no code
// for: one for one, each of those a '?' in place of a character outside ASCII.
testing::AssertionResult ShownWithReplacements(const std::wstring& shown,
                                               const std::wstring& expected)
{
    if (shown.size() != expected.size()) {
        return testing::AssertionFailure()
               << shown.size() << " characters shown, " << expected.size() << " expected";
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != expected[i] && (shown[i] != L'?' || expected[i] < 0x80)) {
            return testing::AssertionFailure()
                   << "character " << i << " is U+" << std::hex << static_cast<unsigned>(shown[i])
                   << ", expected U+" << static_cast<unsigned>(expected[i]);
        }
    }
    if (std::count(shown.begin(), shown.end(), L'?') ==
        std::count(expected.begin(), expected.end(), L'?')) {
        return testing::AssertionFailure() << "no character replaced";
    }
    return testing::AssertionSuccess();
}

struct CodesetCase {
    const char* Name;
    const char* Locale;  // LANG
    const char* Source;  // the locale made from localedef's -i and -f; none for C
    std::string Charmap;
    const char* ShownIn;  // the codeset a terminal in that locale reads the output in
    bool Replaces;        // whether the codeset lacks characters of the texts
    std::string Warning;  // standard error's first line
};
void PrintTo(const CodesetCase& c, std::ostream* os) { *os << c.Name; }

class QuizTextCodeset : public testing::TestWithParam<CodesetCase> {};

// Pages, the hint and a run-time error's report, as a terminal in that
// locale reads them.
TEST_P(QuizTextCodeset, OutputIsInTheLocalesCodeset)
{
    const CodesetCase& c = GetParam();
    std::vector<std::string> locale{std::string("LANG=") + c.Locale};
    if (c.Source != nullptr) {
        const auto folder = MadeLocale(c.Locale, c.Source, c.Charmap);
        if (!folder) GTEST_SKIP() << "localedef (Debian's locales) cannot make " << c.Locale;
        locale.push_back("LOCPATH=" + *folder);
    }
    const auto expectShown = [&](const std::string& bytes, const std::string& expected) {
        const auto shown = Decode(bytes, c.ShownIn);
        ASSERT_TRUE(shown.has_value()) << "not " << c.ShownIn << ": " << bytes;
        const auto wanted = Decode(expected, "UTF-8");
        ASSERT_TRUE(wanted.has_value());
        if (c.Replaces) {
            EXPECT_TRUE(ShownWithReplacements(*shown, *wanted));
        } else {
            EXPECT_TRUE(*shown == *wanted) << bytes;
        }
    };

    const Outcome walk =
        RunQuizText("x\n" + ByTheKey, Stdout::Pipe, Stdin::Pipe, Environment(locale));
    EXPECT_EQ(walk.Status, 0);
    EXPECT_EQ(walk.Err, c.Warning);
    expectShown(walk.Out,
                Introduction + ButtonHint + ByTheKeyTranscript().substr(Introduction.size()));

    const Outcome failed = RunQuizText("", Stdout::Pipe, Stdin::Closed, Environment(locale));
    EXPECT_EQ(failed.Status, 1);
    ASSERT_TRUE(failed.Err.starts_with(c.Warning)) << failed.Err;
    expectShown(failed.Err.substr(c.Warning.size()), ReadError("未打开，或不可读"));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, QuizTextCodeset,
    testing::Values(
        CodesetCase{"Utf8", "zh_CN.UTF-8", "zh_CN", "UTF-8", "UTF-8", false, ""},
        CodesetCase{"Gb18030", "zh_CN.GB18030", "zh_CN", "GB18030", "GB18030", false, ""},
        CodesetCase{"Gbk", "zh_CN.GBK", "zh_CN", "GBK", "GBK", false, ""},
        // Traditional characters only: the Simplified ones of the texts have no code.
        CodesetCase{"Big5", "zh_TW.BIG5", "zh_TW", "BIG5", "BIG5", true, ""},
        CodesetCase{"C", "C", nullptr, "", "UTF-8", false, ""},
        CodesetCase{"NoConverter", "xx_XX", "en_US", std::string(UnknownCodeset), "UTF-8", false,
                    "quiz-text: 警告：无法转换为终端的字符集 QUIZ-UNKNOWN，以 UTF-8 输出\n"}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
