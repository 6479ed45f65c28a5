#!/usr/bin/env python3
"""Takes the web page's picture for docs/: question 1 with answer A chosen,
in headless Chromium.  screenshot.py PAGE_FOLDER OUT.png"""
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from quiztest import browser  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

folder, out = sys.argv[1:3]
label = "return document.querySelector('[role=dialog] .label')?.textContent ?? ''"
with browser.serve(folder) as server, browser.launch(800, 600) as driver:
    driver.get(server.base)
    # Two presses apart, not one double click, which would turn one page.
    for before, side in (("这是", -8), ("欢迎", 8)):
        browser.wait(driver, lambda d: d.execute_script(label).startswith(before), before)
        ActionChains(driver).move_to_element_with_offset(
            driver.find_element("css selector", "[role=dialog] .command"), side, 0).click().perform()
    browser.wait(driver, lambda d: d.execute_script(label).startswith("第1题"), "question 1")
    ActionChains(driver).click(
        driver.find_element("css selector", "[role=dialog] .option")).perform()
    ActionChains(driver).move_by_offset(300, 0).perform()  # no hover on the picture
    driver.save_screenshot(out)
print(out)
