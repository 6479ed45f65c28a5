/*
 * Makes the browser back end the window system the program gets.
 */
#include <memory>

#include "web_window_system.h"

namespace winsys {

std::unique_ptr<WindowSystem> CreateWindowSystem()
{
    return std::make_unique<web::WebWindowSystem>();
}

}  // namespace winsys
