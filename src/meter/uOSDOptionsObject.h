#pragma once
// What a skin's description says about how the skin is drawn: the option
// objects that the skin readers fill and the meter object reads.
//
// The classes are plain holders of values. Properties of the text and layer
// options are getter/setter pairs on private F fields; the larger records keep
// public fields, as their readers and painters address them directly.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class XmlElement;

// How a level picture is cut, moved or turned.
enum TOSDOrientation : std::uint8_t {
    ooNone,
    ooBitMoveUp,
    ooBitMoveRight,
    ooBitStripBottom,
    ooBitStripRight,
    ooHorizontal,
    ooVertical,
    ooRotate,
};

enum TOSDMeterStyle : std::uint8_t {
    omsMono,
    omsStereo,
};

// A pixel position, counted from the top-left corner of the composed picture.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// X and Y of a description element, whole numbers that are 0 when missing:
// from its attributes "X" and "Y", or from its children of those names.
TPoint PointFromAttributes(const XmlElement& AnXMLNode);
TPoint PointFromChildren(const XmlElement& AnXMLNode);

struct TRectF {
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;
    friend bool operator==(const TRectF&, const TRectF&) = default;
};

// Colours are ARGB values held in signed 32-bit fields; this one is opaque black.
inline constexpr std::int32_t OpaqueBlackARGB = static_cast<std::int32_t>(0xFF000000u);

struct TOSDBackgroundOptions {
    bool Colorize = false;
};

struct TOSDMeterOptions {
    TOSDOrientation Orientation = ooNone;
    TPoint Pos;
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    bool HideOnMute = false;
    bool Colorize = false;
};

struct TOSDPeakMeterOptions {
    bool Show = false;
    bool Colorize = false;
    TOSDOrientation Orientation = ooNone;
    TPoint LeftPos;
    TPoint RightPos;
    bool LeftInvert = false;
    bool RightInvert = false;
    TOSDMeterStyle Style = omsMono;
    std::int32_t Max = 0;  // level steps; -1 when the description gives none
    std::int32_t LayerIndex = 0;
};

struct TOSDMuteEffectOptions {
    bool Show = false;
    TPoint Pos;
    std::int32_t LayerIndex = 0;
    bool Colorize = false;
};

struct TOSDDigitalMeterOptions {
    TOSDOrientation Orientation = ooNone;
    bool HideZeroUnits = false;
    bool HideZeroTens = false;
    bool HideZeroHundreds = false;
    TPoint HundredsPos;
    TPoint TensPos;
    TPoint TensPos1;
    TPoint UnitsPos;
    TPoint UnitsPos1;
    TPoint UnitsPos2;
};

// Base of the option objects that describe one element of a description.
// Each one parses itself from its element (its attributes and named
// children); the reader calls Parse through this base.
class TOSDCustomOptions {
public:
    virtual ~TOSDCustomOptions() = default;

    // Copies from Source. The base knows no fields and refuses with an Exception;
    // classes that can copy override it.
    virtual void Assign(const TOSDCustomOptions& Source);

    // Sets the fields from one element of the description. Bad values never
    // raise: they read as the value rules of the description say.
    virtual void Parse(const XmlElement& AnXMLNode) = 0;

    // Upper-cases ASCII letters and compares the whole text (no trimming).
    // Anything outside the table gives ooHorizontal.
    static TOSDOrientation OrientationFromString(const std::wstring& AOrientation);
    // omsStereo for "STEREO" in any ASCII letter case, else omsMono.
    static TOSDMeterStyle StyleFromString(const std::wstring& AStyle);

protected:
    TOSDCustomOptions() = default;
    TOSDCustomOptions(const TOSDCustomOptions&) = default;
    TOSDCustomOptions& operator=(const TOSDCustomOptions&) = default;
};

// One text drawn on the display.
class TOSDCustomTextOptions : public TOSDCustomOptions {
public:
    TOSDCustomTextOptions();

    // Copies the text fields when Source is a text option; any other Source
    // leaves this object unchanged.
    void Assign(const TOSDCustomOptions& Source) override;
    // Visibility, position, alignment, layer and font, each from an attribute
    // or a child element of AnXMLNode.
    void Parse(const XmlElement& AnXMLNode) override;

    // The stored name, or "Tahoma" when nothing but blanks and control
    // characters is stored.
    std::wstring FontName() const;
    void SetFontName(const std::wstring& Value) { FFontName = Value; }
    const std::wstring& Text() const { return FText; }
    void SetText(const std::wstring& Value) { FText = Value; }
    bool FontItalic() const { return FFontItalic; }
    void SetFontItalic(bool Value) { FFontItalic = Value; }
    bool FontBold() const { return FFontBold; }
    void SetFontBold(bool Value) { FFontBold = Value; }
    std::int32_t Color() const { return FColor; }
    void SetColor(std::int32_t Value) { FColor = Value; }
    std::int32_t Alignment() const { return FAlignment; }
    void SetAlignment(std::int32_t Value) { FAlignment = Value; }
    std::int32_t LayerIndex() const { return FLayerIndex; }
    void SetLayerIndex(std::int32_t Value) { FLayerIndex = Value; }
    std::int32_t Size() const { return FSize; }
    void SetSize(std::int32_t Value) { FSize = Value; }
    bool Show() const { return FShow; }
    void SetShow(bool Value) { FShow = Value; }

    TPoint Position;

private:
    std::wstring FFontName;
    std::wstring FText;
    bool FFontItalic = false;
    bool FFontBold = false;
    std::int32_t FColor = OpaqueBlackARGB;
    std::int32_t FAlignment = 0;
    std::int32_t FLayerIndex = -1;
    std::int32_t FSize = 16;
    bool FShow = false;
};

// A text that can change when the sound is muted.
class TOSDTextOptions : public TOSDCustomTextOptions {
public:
    void Assign(const TOSDCustomOptions& Source) override;
    // The common text fields, then the muted colour, the formats and HideOnMute.
    void Parse(const XmlElement& AnXMLNode) override;

    bool HideOnMute() const { return FHideOnMute; }
    void SetHideOnMute(bool Value) { FHideOnMute = Value; }
    const std::wstring& FormatMute() const { return FFormatMute; }
    void SetFormatMute(const std::wstring& Value) { FFormatMute = Value; }
    const std::wstring& Format() const { return FFormat; }
    void SetFormat(const std::wstring& Value) { FFormat = Value; }
    std::int32_t ColorMute() const { return FColorMute; }
    void SetColorMute(std::int32_t Value) { FColorMute = Value; }

private:
    bool FHideOnMute = false;
    std::wstring FFormatMute;
    std::wstring FFormat;
    std::int32_t FColorMute = 0;
};

// The notification text and its layout rectangle.
class TOSDNotifyTextOptions : public TOSDCustomTextOptions {
public:
    void Assign(const TOSDCustomOptions& Source) override;
    // The common text fields, then Rect from the attributes X, Y, Width, Height.
    void Parse(const XmlElement& AnXMLNode) override;

    TRectF Rect;
};

// One meter-effect picture.
class TOSDMeterEffectOptions : public TOSDCustomOptions {
public:
    // Each value from its child element when there is one, else from its attribute.
    void Parse(const XmlElement& AnXMLNode) override;

    bool Show = false;
    TOSDOrientation Orientation = ooNone;
    TPoint Pos;
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    std::int32_t LayerIndex = 0;
    bool HideOnMute = false;
    bool Colorize = true;
    std::wstring FileName;
};

// One layer picture.
class TOSDLayerOptions {
public:
    const std::wstring& FileName() const { return FFileName; }
    void SetFileName(const std::wstring& Value) { FFileName = Value; }
    std::int32_t LayerIndex() const { return FLayerIndex; }
    void SetLayerIndex(std::int32_t Value) { FLayerIndex = Value; }
    bool Enable() const { return FEnable; }
    void SetEnable(bool Value) { FEnable = Value; }
    bool Colorize() const { return FColorize; }
    void SetColorize(bool Value) { FColorize = Value; }
    // The position is handed out by reference so callers can write X and Y in place.
    TPoint& Position() { return FPosition; }
    const TPoint& Position() const { return FPosition; }
    void SetPosition(const TPoint& Value) { FPosition = Value; }

private:
    std::wstring FFileName;
    std::int32_t FLayerIndex = 0;
    bool FEnable = false;
    TPoint FPosition;
    bool FColorize = false;
};

// The layers of a description; owns its items, which keep their address until
// the collection is cleared or destroyed.
class TOSDLayersOptions {
public:
    TOSDLayerOptions& Add();
    void Clear() { FItems.clear(); }
    std::size_t Count() const { return FItems.size(); }
    TOSDLayerOptions& Items(std::size_t Index) { return *FItems.at(Index); }
    const TOSDLayerOptions& Items(std::size_t Index) const { return *FItems.at(Index); }

private:
    std::vector<std::unique_ptr<TOSDLayerOptions>> FItems;
};

// The texts of a USB drive display.
class TOSDUSBOptions {
public:
    TOSDCustomTextOptions DriveLetter;
    TOSDCustomTextOptions FriendlyName;
};

// Everything one description sets. Lists own their items: emptying a list
// destroys what it held.
class TOSDImagesOptions {
public:
    TOSDImagesOptions();
    virtual ~TOSDImagesOptions() = default;
    TOSDImagesOptions(const TOSDImagesOptions&) = delete;
    TOSDImagesOptions& operator=(const TOSDImagesOptions&) = delete;

    // Puts every value a description may set back to its not-given state.
    // Information strings and the fields no reader of the meter sets are kept.
    virtual void Reset();

    bool Colorize() const { return FColorize; }
    void SetColorize(bool Value) { FColorize = Value; }

    bool FColorize = false;
    std::wstring SkinAuthor;
    std::wstring SkinWebSite;
    std::wstring SkinVersion;
    std::wstring SkinName;
    std::int32_t Height = 0;
    std::int32_t Width = 0;
    TRectF ActiveAreaMute;
    TRectF ActiveAreaVolume;
    TOSDBackgroundOptions Background;
    TOSDBackgroundOptions BackgroundMute;
    TOSDMeterOptions Meter;
    TOSDMeterOptions MeterMute;
    TOSDPeakMeterOptions PeakMeter;
    std::vector<std::unique_ptr<TOSDMeterEffectOptions>> MeterEffects;
    TOSDMuteEffectOptions MuteEffect;
    TOSDDigitalMeterOptions DigitalMeter;
    std::int32_t AnimationCount = 0;
    TPoint AnimationPos;
    std::int32_t AnimationSpeed = 0;
    std::int32_t AnimationLayerIndex = 0;
    std::vector<std::unique_ptr<TOSDTextOptions>> Text;
    TOSDUSBOptions USBText;
    TOSDNotifyTextOptions NotifyText;
    TOSDCustomTextOptions CDText;
    std::int32_t ColorizationColor = 0;  // ARGB tint; -1 when none is given
    std::int32_t FadeSteps = 0;
    std::int32_t ShowSteps = 0;
    TOSDLayersOptions Layers;
};

// Adds the digit positions for digit pictures of sizes 20, 24 and 32.
class TOSDImagesOptionsEx : public TOSDImagesOptions {
public:
    TOSDImagesOptionsEx();

    // Also marks the secondary digit positions as not given; the primary ones
    // keep their values.
    void Reset() override;

    TPoint DigitalUMeterPos_20;
    TPoint DigitalTMeterPos_20;
    TPoint DigitalHMeterPos_20;
    TPoint DigitalUMeterPos1_20;
    TPoint DigitalTMeterPos1_20;
    TPoint DigitalUMeterPos2_20;
    TPoint DigitalUMeterPos_24;
    TPoint DigitalTMeterPos_24;
    TPoint DigitalHMeterPos_24;
    TPoint DigitalUMeterPos1_24;
    TPoint DigitalTMeterPos1_24;
    TPoint DigitalUMeterPos2_24;
    TPoint DigitalUMeterPos_32;
    TPoint DigitalTMeterPos_32;
    TPoint DigitalHMeterPos_32;
    TPoint DigitalUMeterPos1_32;
    TPoint DigitalTMeterPos1_32;
    TPoint DigitalUMeterPos2_32;
};
