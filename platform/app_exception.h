#pragma once
// The class library's default exception handler (Application->HandleException): an exception that
// no caller handles is shown to the user in a message box and the program goes on. Tests install
// their own handler to see what reached it.
#include <exception>
#include <functional>
#include <string>

namespace platform {

using ApplicationExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs a handler; an empty one restores the message box. Returns the previous handler.
ApplicationExceptionHandler setApplicationExceptionHandler(ApplicationExceptionHandler handler);

// What happens without a handler: the message box.
void ShowApplicationException(std::exception_ptr error);

// Hands `error` to the handler on the main thread (queued when called from another thread).
void HandleApplicationException(std::exception_ptr error);

// Runs a user command; an exception it raises goes to the handler instead of the event loop.
void RunGuarded(const std::function<void()>& fn);

// The text of an exception as the default handler shows it.
std::string exceptionMessage(std::exception_ptr error);

} // namespace platform
