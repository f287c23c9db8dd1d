#pragma once
// Base of the objects that can copy their state from another object with
// Assign. A class that knows how to take another's state overrides Assign; a
// source that knows how to hand its state to another class overrides AssignTo.
// When neither does, the copy fails with "Cannot assign a X to a Y".
#include <string>

class TPersistent {
public:
    virtual ~TPersistent() = default;

    virtual void Assign(const TPersistent* Source);
    virtual std::wstring ClassName() const { return L"TPersistent"; }

protected:
    TPersistent() = default;
    TPersistent(const TPersistent&) = default;
    TPersistent& operator=(const TPersistent&) = default;

    virtual void AssignTo(TPersistent* Dest) const;

    [[noreturn]] void AssignError(const TPersistent* Source) const;
};
