#pragma once
// The run-time view of a form that the form localiser walks: the form's owned components in
// their stored order, each with a name and with published properties reached by name.
//
// The localiser is written against these interfaces alone, so that it can be tested on a
// small fake form and knows nothing of how our controls are made. The form layer implements
// them for every form and control.
#include <string>
#include <string_view>

// A list-valued property that holds lines of text (the items of a list box or combo box).
class TStringsProperty {
public:
    virtual ~TStringsProperty() = default;
    virtual int Count() const = 0;
    virtual std::wstring Get(int index) const = 0;
    virtual void Set(int index, const std::wstring& text) = 0;
};

// A list-valued property that holds items of a collection. Only the column list of a list
// view gives its items a caption; other collections are counted but carry no text.
class TCollectionProperty {
public:
    virtual ~TCollectionProperty() = default;
    virtual int Count() const = 0;
    virtual bool IsListColumns() const = 0;
    virtual std::wstring ItemCaption(int index) const = 0;
    virtual void SetItemCaption(int index, const std::wstring& text) = 0;
};

// One owned component (a control, an action, a menu, a menu item, a timer, an image list...).
class TPublishedComponent {
public:
    virtual ~TPublishedComponent() = default;

    virtual std::wstring Name() const = 0;
    // A menu item's texts are not localised through the component list.
    virtual bool IsMenuItem() const = 0;
    // A control linked to an action takes its texts from the action.
    virtual bool HasAction() const = 0;

    // Whether the component's class publishes a property of that name (names compare
    // without regard to case), whatever its type.
    virtual bool HasProperty(std::wstring_view name) const = 0;
    // Any published property as text: strings as they are, Booleans as "True" or "False",
    // numbers in decimal. A property that is not published reads as an empty text.
    virtual std::wstring GetPropertyText(std::wstring_view name) const = 0;
    // Sets a published string property (Caption, Hint...). Returns false when the component
    // publishes no string property of that name.
    virtual bool SetStringProperty(std::wstring_view name, const std::wstring& value) = 0;

    // A published property whose value is a string list, or null when there is none of that
    // name or its value is of another kind.
    virtual TStringsProperty* StringsProperty(std::wstring_view name) = 0;
    // A published property whose value is a collection, or null.
    virtual TCollectionProperty* CollectionProperty(std::wstring_view name) = 0;
};

// A form: a component itself (its Name is the language file's section, its Caption a
// published property), with a font and the list of the components it owns.
class TPublishedForm : public TPublishedComponent {
public:
    virtual std::wstring FontName() const = 0;
    virtual void SetFontName(const std::wstring& name) = 0;
    // Whole points.
    virtual int FontSize() const = 0;
    virtual void SetFontSize(int points) = 0;

    virtual int ComponentCount() const = 0;
    // Components in the order the form declares them, parents before their children.
    virtual TPublishedComponent* Component(int index) = 0;
};
