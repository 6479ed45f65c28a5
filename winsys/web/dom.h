#pragma once

// The page's side of the web back end (dom.js): the DOM calls the back end
// makes. Texts go over as UTF-16 code units, so they arrive exactly as
// written. A call that returns int returns 0 when the page has no such window
// or control.
extern "C" {

void quiz_dom_start();
int quiz_dom_create_window(int window, const char16_t* title, int titleLength, int clientWidth,
                           int clientHeight);
int quiz_dom_add_control(int window, int control, int kind, const char16_t* caption,
                         int captionLength, int left, int top, int width, int height);
int quiz_dom_show(int window);
int quiz_dom_remove(int window);
int quiz_dom_set_caption(int window, int control, const char16_t* text, int length);
int quiz_dom_set_visible(int window, int control, int visible);
// 1 when the option is checked, 0 when not, -1 when there is no such option.
int quiz_dom_option_checked(int window, int control);
void quiz_dom_fail(const char16_t* title, int titleLength, const char16_t* report,
                   int reportLength);
void quiz_dom_end(int status);

// Called by the page for the events the back end handles.
void quiz_web_event(int window, int control, int event);
// Called by the page for every pointer press and release (release 1) and
// every key, for the input rules of a turn; 0 when the press or release is to
// be dropped.
int quiz_web_pointer(int release, double time, double x, double y, int button, int kind);
void quiz_web_key();
}
