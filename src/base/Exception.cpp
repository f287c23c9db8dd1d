/*
 * Keeps each message in UTF-16 and, for what(), in UTF-8.
 */
#include "base/Exception.h"

#include "base/TextConversion.h"

// Relies on message_ being declared before narrow_, so it is already filled when converted.
Exception::Exception(std::wstring message) : message_(std::move(message)), narrow_(ToUtf8(message_)) {}

std::wstring ExceptionMessage(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
    return FromUtf8(e.what() ? e.what() : "");
}
