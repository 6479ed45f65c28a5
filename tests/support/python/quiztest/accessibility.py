"""Drives the running quiz through the accessibility tree alone, as a screen
reader user would, through all its pages: every control shown must carry its
role and exact text, an option's action must choose it, the button's action
must turn the page, and the score must be the one the choices earn. Usage:
accessibility_test.py NAME where NAME is the application's name on the
accessibility bus. walk() is the same drive for other tests."""

import sys
import time

import pyatspi

from quiztest.pages import (INTRODUCTION, INTRODUCTION_BUTTON, QUESTION_BUTTONS, QUESTIONS, RESULT,
                            WELCOME, WELCOME_BUTTON)

APP_NAME = sys.argv[1] if len(sys.argv) > 1 else "quiz"
LABEL, RADIO, BUTTON = pyatspi.ROLE_LABEL, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_PUSH_BUTTON



def pages():
    """(title, controls shown in tree order as (role, text), the option to
    choose or None) for each page of one walk."""
    walk = [("introduction", [(LABEL, INTRODUCTION), (BUTTON, INTRODUCTION_BUTTON)], None),
            ("welcome", [(LABEL, WELCOME), (BUTTON, WELCOME_BUTTON)], None)]
    for number, (question, options, choice) in enumerate(QUESTIONS, start=1):
        button = QUESTION_BUTTONS[number - 1]
        walk.append((f"question {number}",
                     [(LABEL, question)] + [(RADIO, text) for text in options] + [(BUTTON, button)],
                     options["ABC".index(choice)]))
    walk.append(("result", [(LABEL, RESULT)], None))
    return walk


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


def controls(app):
    """(role, name, accessible, shown) of every control in the tree, in tree
    order: a control the page hides must be gone from it, not only unshown."""
    found = []

    def walk(node):
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is None:
                continue
            if child.getRole() in (LABEL, RADIO, BUTTON):
                shown = child.getState().contains(pyatspi.STATE_SHOWING)
                found.append((child.getRole(), child.name, child, shown))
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


def describe(found):
    return [(role.value_nick, name) + (() if shown else ("hidden",))
            for role, name, _, shown in found]


def wait_for_page(title, expected):
    seen = []

    def probe():
        app = find_app()
        found = controls(app) if app is not None else []
        seen[:] = [describe(found)]
        if [(role, name) for role, name, _, _ in found] == expected and \
                all(shown for *_, shown in found):
            return app, {name: node for _, name, node, _ in found}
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


def walk(on_page=None):
    """Walks every page; calls on_page(title) once a page is shown (and its
    option chosen)."""
    app = wait_for(f"the application {APP_NAME!r} on the accessibility bus", find_app)
    window_names = [w.name for w in windows(app)]
    if window_names != ["Form1"]:
        raise Failure(f"windows are {window_names}, not one named 'Form1'")

    for title, expected, choice in pages():
        app, nodes = wait_for_page(title, expected)
        print(f"ok: the {title} page shows {[name for _, name in expected]}")
        if choice is not None:
            option = nodes[choice]
            do_action(option, ("Press", "press", "click", "Toggle", "toggle"))
            wait_for(f"option {choice!r} to be checked",
                     lambda: option.getState().contains(pyatspi.STATE_CHECKED))
            print(f"ok: option {choice!r} is checked through its action")
        if on_page is not None:
            on_page(title)
        buttons = [nodes[name] for role, name in expected if role == BUTTON]
        if buttons:
            do_action(buttons[0], ("Press", "press", "click"))


def main():
    walk()
    print("passed")
    return 0

