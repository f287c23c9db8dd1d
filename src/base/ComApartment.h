#pragma once
// COM for the calling thread, for as long as the object lives: the
// single-threaded apartment that windows and the XML parser expect, or the
// multithreaded one for a thread that only reads files (its start makes no
// window). A thread that already runs COM in the other apartment model is
// used as it is, and the object then leaves it alone when it goes.
#include <objbase.h>

class TComApartment {
public:
    explicit TComApartment(COINIT model = COINIT_APARTMENTTHREADED) noexcept
        : FEntered(SUCCEEDED(::CoInitializeEx(nullptr, model)))
    {
    }
    ~TComApartment()
    {
        if (FEntered) ::CoUninitialize();
    }
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;

private:
    bool FEntered;
};
