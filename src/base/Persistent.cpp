/*
 * Assign passes the copy to the source's AssignTo, whose base version throws through AssignError;
 * so a copy works only when one side overrides.
 */
#include "base/Persistent.h"

#include "base/Exception.h"

void TPersistent::Assign(const TPersistent* Source)
{
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    // A null source throws "Cannot assign a nil to a Y".
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) const
{
    Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const
{
    const std::wstring sourceName = Source ? Source->ClassName() : L"nil";
    throw Exception(L"Cannot assign a " + sourceName + L" to a " + ClassName());
}
