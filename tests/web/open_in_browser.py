#!/usr/bin/python3
"""Serves the page folder $QUIZ_WEB_PAGE on 127.0.0.1 and opens it in a
browser with a window on $DISPLAY, its accessibility on for assistive
technology (the AT-SPI bus): $QUIZ_WEB_ENGINE chromium (the default) or
firefox. Runs until the browser ends or it is told to end (SIGTERM), and ends
the browser with it. The program that with_atspi_session.sh --screen-reader
starts for screen_reader_test.py."""
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

CHROMIUM = "/usr/bin/chromium"
FIREFOX = "/usr/bin/firefox-esr"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def command(engine, url, profile):
    if engine == "firefox":
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            for name, value in (("intl.accept_languages", '"zh-CN"'),
                                ("browser.shell.checkDefaultBrowser", "false"),
                                ("browser.startup.homepage_override.mstone", '"ignore"'),
                                ("datareporting.policy.dataSubmissionEnabled", "false"),
                                ("app.update.disabledForTesting", "true"),
                                ("browser.aboutwelcome.enabled", "false"),
                                # No first run's tabs beside the page.
                                ("datareporting.policy.firstRunURL", '""'),
                                ("toolkit.telemetry.reportingpolicy.firstRun", "false"),
                                ("startup.homepage_welcome_url", '""'),
                                ("browser.startup.firstrunSkipsHomepage", "true"),
                                ("browser.startup.page", "0"),
                                ("browser.newtabpage.enabled", "false"),
                                # Assistive technology let in (1 shuts it out).
                                ("accessibility.force_disabled", "0")):
                prefs.write(f"user_pref({name!r}, {value});\n".replace("'", '"'))
        return [FIREFOX, "--no-remote", "--profile", profile, "--kiosk", url]
    # The page's language is the reader's: no offer to translate it.
    os.makedirs(os.path.join(profile, "Default"))
    with open(os.path.join(profile, "Default", "Preferences"), "w") as prefs:
        json.dump({"translate": {"enabled": False}, "intl": {"accept_languages": "zh-CN"}}, prefs)
    flags = ["--no-first-run", "--no-default-browser-check", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--disable-default-apps",
             "--password-store=basic", "--lang=zh-CN", "--force-renderer-accessibility",
             f"--user-data-dir={profile}", "--window-size=1024,768", f"--app={url}"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium refuses to sandbox as root
    return [CHROMIUM, *flags]


def main():
    engine = os.environ.get("QUIZ_WEB_ENGINE", "chromium")
    folder = os.environ["QUIZ_WEB_PAGE"]
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))  # the finally below ends the browser
    profile = tempfile.mkdtemp(prefix="quiz-web-profile-")
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(QuietHandler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    browser = None
    try:
        # Its messages where the session's other logs are, for a failure's look.
        with open(os.path.join(os.environ.get("SESSION_DIR", profile), "browser.log"), "w") as log:
            browser = subprocess.Popen(command(engine, url, profile), stdout=log, stderr=log)
            return browser.wait()
    finally:
        server.shutdown()
        if browser and browser.poll() is None:
            browser.terminate()
            try:
                browser.wait(timeout=10)
            except subprocess.TimeoutExpired:
                browser.kill()
                browser.wait()
        shutil.rmtree(profile, ignore_errors=True)
        unmount_document_portal()


def unmount_document_portal():
    """The document portal, which a browser's call for a desktop portal
    starts, mounts a file system in the session's runtime directory, which
    the session could not remove after it."""
    mount = os.path.join(os.environ.get("XDG_RUNTIME_DIR", ""), "doc")
    if os.environ.get("XDG_RUNTIME_DIR") and os.path.ismount(mount):
        for tool in ("fusermount3", "fusermount"):
            if shutil.which(tool):
                subprocess.run([tool, "-u", "-z", mount], check=False)
                break


if __name__ == "__main__":
    sys.exit(main())
