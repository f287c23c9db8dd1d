#pragma once
// The program's exception type: a failure with a readable UTF-16 message, the
// way every handler in the program expects to log or show it.
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::wstring message);
    const std::wstring& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return narrow_.c_str(); }

private:
    std::wstring message_;
    std::string narrow_;
};

// Text of any exception caught at the edge of a handler.
std::wstring ExceptionMessage(const std::exception& e);
