#pragma once
// Keeps GDI+ running for as long as it lives. Sessions nest: every owner of pictures holds one,
// declared before the pictures, so that GDI+ outlives them.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "base/Exception.h"

class TGdiplusSession {
public:
    TGdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&FToken, &input, nullptr) != Gdiplus::Ok)
            throw Exception(L"GDI+ could not be started");
    }
    ~TGdiplusSession() { Gdiplus::GdiplusShutdown(FToken); }
    TGdiplusSession(const TGdiplusSession&) = delete;
    TGdiplusSession& operator=(const TGdiplusSession&) = delete;

private:
    ULONG_PTR FToken = 0;
};
