#!/usr/bin/python3
"""Drives the running quiz through the accessibility tree alone, as a screen
reader user would: every control shown must carry its role and exact text,
and the button's action must turn the page. Usage: accessibility_test.py NAME
where NAME is the application's name on the accessibility bus."""

import sys
import time

import pyatspi

APP_NAME = sys.argv[1] if len(sys.argv) > 1 else "quiz"
LABEL, RADIO, BUTTON = pyatspi.ROLE_LABEL, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_PUSH_BUTTON

# What each page shows, in the order of its controls, exactly as the user is
# to hear it.
PAGES = [
    ("introduction", [(LABEL, "这是一个测试系统的简单实现"), (BUTTON, "开始使用")]),
    ("welcome", [(LABEL, "欢迎来到澄枫学苑"), (BUTTON, "开始测试")]),
    ("question 1", [(LABEL, "第1题 贾宝玉的“第一次”给了谁?  "),
                    (RADIO, "A 袭人 "), (RADIO, "B 晴雯 "), (RADIO, "C 黛玉 "),
                    (BUTTON, "下一题")]),
    ("question 2", [(LABEL, "第2题 贾宝玉梦游太虚仙境时叫的“可卿”是谁的名字?  "),
                    (RADIO, "A 贾珍的妻子 "), (RADIO, "B 贾蓉的妻子 "), (RADIO, "C 贾琏的妻子 "),
                    (BUTTON, "下一题")]),
]
# Long enough for a loaded machine; it only ends a wait that would never end.
PATIENCE_SECONDS = 60


class Failure(Exception):
    pass


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == APP_NAME:
            return app
    return None


def showing_controls(app):
    """(role, name, accessible) of every control that is shown, in tree order."""
    found = []

    def walk(node):
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is None:
                continue
            if child.getRole() in (LABEL, RADIO, BUTTON):
                if child.getState().contains(pyatspi.STATE_SHOWING):
                    found.append((child.getRole(), child.name, child))
            walk(child)

    walk(app)
    return found


def windows(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


def wait_for(what, probe):
    """Polls probe() until it returns something true; fails after the patience,
    telling what describe() saw last."""
    deadline = time.monotonic() + PATIENCE_SECONDS
    last = None
    while time.monotonic() < deadline:
        try:
            result = probe()
        except Exception as error:  # objects vanish while a window is replaced
            last = error
        else:
            if result:
                return result
        time.sleep(0.2)
    raise Failure(f"gave up waiting for {what}; last error: {last!r}")


def describe(shown):
    return [(role.value_nick, name) for role, name, _ in shown]


def wait_for_page(title, expected):
    seen = []

    def probe():
        app = find_app()
        shown = showing_controls(app) if app is not None else []
        seen[:] = [describe(shown)]
        if [(role, name) for role, name, _ in shown] == expected:
            return app, {name: node for _, name, node in shown}
        return None

    try:
        return wait_for(f"the {title} page", probe)
    except Failure as failure:
        raise Failure(f"{failure}; last seen: {seen}") from None


def do_action(node, wanted):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for index, name in enumerate(names):
        if name in wanted:
            if not action.doAction(index):
                raise Failure(f"action {name!r} on {node.name!r} was refused")
            return
    raise Failure(f"{node.name!r} offers no action of {wanted}, only {names}")


def main():
    app = wait_for(f"the application {APP_NAME!r} on the accessibility bus", find_app)
    window_names = [w.name for w in windows(app)]
    if window_names != ["Form1"]:
        raise Failure(f"windows are {window_names}, not one named 'Form1'")

    for number, (title, expected) in enumerate(PAGES):
        app, nodes = wait_for_page(title, expected)
        print(f"ok: the {title} page shows {[name for _, name in expected]}")
        if title == "question 1":
            option = nodes["A 袭人 "]
            do_action(option, ("Press", "press", "click", "Toggle", "toggle"))
            wait_for("option A to be checked",
                     lambda: option.getState().contains(pyatspi.STATE_CHECKED))
            print("ok: option A is checked through its action")
        if number + 1 < len(PAGES):
            button = next(node for role, name, node in
                          [(r, n, nodes[n]) for r, n in expected] if role == BUTTON)
            do_action(button, ("Press", "press", "click"))
    print("passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
