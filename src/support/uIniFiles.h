#pragma once
// INI files. The namespace IniFiles holds the two general classes: the direct
// INI, which reads and writes each value straight in the file through the
// system's private-profile functions, and the memory INI, which reads the
// whole file once and keeps it in memory. The global TIniFile and TMemIniFile
// are the ones the program uses for the shared settings file: the memory
// INI's UpdateFile rewrites the whole file as UTF-16 with a warning line at
// the top, so that anyone opening it is told to leave it alone. The file is
// the companion's too: a write of ours that read it first never puts back what
// the companion changed since that read.
#include <functional>
#include <string>
#include <vector>

#include "base/Exception.h"

namespace IniFiles {

// A text that a file's encoding cannot hold: letters its ANSI code page lacks,
// or a broken surrogate pair for a UTF-8 file. Only that one write is refused.
class ETextNotWritable : public Exception {
public:
    using Exception::Exception;
};

// A whole number as the settings files hold it: decimal, or hexadecimal after
// "0x" or "$" (up to 32 bits), with an optional sign. Anything else fails.
bool TryStrToInt(const std::wstring& Text, int& Value);
int StrToIntDef(const std::wstring& Text, int Default);

class TCustomIniFile {
public:
    explicit TCustomIniFile(std::wstring FileName) : FFileName(std::move(FileName)) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const std::wstring& FileName() const { return FFileName; }

    virtual std::wstring ReadString(const std::wstring& Section, const std::wstring& Ident,
                                    const std::wstring& Default) const = 0;
    virtual void WriteString(const std::wstring& Section, const std::wstring& Ident,
                             const std::wstring& Value) = 0;
    // Key names of one section, in file order.
    virtual std::vector<std::wstring> ReadSection(const std::wstring& Section) const = 0;
    // Section names, in file order.
    virtual std::vector<std::wstring> ReadSections() const = 0;
    virtual bool ValueExists(const std::wstring& Section, const std::wstring& Ident) const;

    // The section's lines as "key=value", in file order.
    virtual std::vector<std::wstring> ReadSectionValues(const std::wstring& Section) const;
    // True when the section holds at least one key.
    bool SectionExists(const std::wstring& Section) const;

    int ReadInteger(const std::wstring& Section, const std::wstring& Ident, int Default) const;
    bool ReadBool(const std::wstring& Section, const std::wstring& Ident, bool Default) const;
    void WriteInteger(const std::wstring& Section, const std::wstring& Ident, int Value);
    void WriteBool(const std::wstring& Section, const std::wstring& Ident, bool Value);

protected:
    std::wstring FFileName;
};

// Direct INI: every call opens the file, acts and closes it. A relative file
// name is taken from the current folder. A failed write raises
// "Unable to write to <file>".
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(const std::wstring& FileName);

    std::wstring ReadString(const std::wstring& Section, const std::wstring& Ident,
                            const std::wstring& Default) const override;
    void WriteString(const std::wstring& Section, const std::wstring& Ident,
                     const std::wstring& Value) override;
    std::vector<std::wstring> ReadSection(const std::wstring& Section) const override;
    std::vector<std::wstring> ReadSections() const override;
};

// How a memory INI opens its file. By default no other program may have it
// open for writing, since what is read may be written back whole. A file that
// is only read (a language file's texts) is read along with any writer, so an
// editor that holds it open does not stop the reading.
enum class TReadSharing { ExclusiveOfWriters, AlongWithWriters };

// Memory INI: the file is read once at creation (as DecodeText reads it); a
// missing file gives an empty INI, a file that exists but cannot be read
// raises. Writes
// change the memory only. Section and key names compare without regard to case.
// It keeps the bytes its content was made from and the writes made on it, in
// order, so that a full write can make them again on what another program
// wrote to the file meanwhile.
class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(const std::wstring& FileName, TReadSharing Sharing = TReadSharing::ExclusiveOfWriters);
    // The memory INI of a file's bytes that the caller read itself (or carries), decoded as a
    // file's are; FileName only names it. Nothing is read.
    TMemIniFile(const std::wstring& FileName, const std::string& Bytes);

    std::wstring ReadString(const std::wstring& Section, const std::wstring& Ident,
                            const std::wstring& Default) const override;
    void WriteString(const std::wstring& Section, const std::wstring& Ident,
                     const std::wstring& Value) override;
    std::vector<std::wstring> ReadSection(const std::wstring& Section) const override;
    std::vector<std::wstring> ReadSections() const override;
    bool ValueExists(const std::wstring& Section, const std::wstring& Ident) const override;
    std::vector<std::wstring> ReadSectionValues(const std::wstring& Section) const override;

    // The whole content as lines: per section "[name]", its "key=value" lines
    // and one empty line. A line without "=" comes back as it was read, until
    // a value is written to it.
    std::vector<std::wstring> GetStrings() const;
    // Replaces the content by the given lines, parsed like a file's. Such a
    // content stands as it is given: a full write puts it in place of whatever
    // the file holds then.
    void SetStrings(const std::vector<std::wstring>& Lines);

protected:
    // Writes the content, as Encode gives its bytes, as the file's whole new
    // content by ReplaceFileContent, keeping what another program wrote to the
    // file since the content was made from it: where the file holds other
    // bytes at the last look, the content is made from those again and the
    // writes made here are made again on it, in order. Afterwards the content is
    // what the file holds, and later writes count from there.
    void WriteToFile(const std::function<std::string(const TMemIniFile&)>& Encode);

private:
    struct TEntry {
        std::wstring Key;
        std::wstring Value;
        std::wstring BareLine;  // the line as read, for a line without "="
        bool Bare = false;
    };
    struct TSection {
        std::wstring Name;
        std::vector<TEntry> Entries;
    };

    struct TWrite {
        std::wstring Section;
        std::wstring Ident;
        std::wstring Value;
    };

    const TSection* FindSection(const std::wstring& Name) const;
    TSection* FindSection(const std::wstring& Name);
    void Load(const std::vector<std::wstring>& Lines);
    void Set(const TWrite& Write);

    std::vector<TSection> FSections;
    std::string FMadeFrom;          // the file's bytes the content was made from (empty: no file)
    std::vector<TWrite> FWrites;    // the writes made on the content since, in order
    bool FGivenWhole = false;       // SetStrings gave the content
};

// Direct INI that leaves a file as it is but for the one key it writes, for
// files that belong to someone else. Every read takes the file afresh by the
// memory INI's rules, so reader and writer agree on what the file holds (a
// repeated section header is ignored with its lines by both). A write replaces
// the key's line, or adds the key after the last key of its section, or adds
// the section at the end of the file, in the file's own encoding (as
// DecodeText tells it) and with the file's own line breaks; the lines are
// those of the reader's one decoding of the whole file. A file it creates, or
// finds empty, is UTF-16 LE with a byte-order mark; a stray last byte of a
// UTF-16 file stays last. Every other byte stays as it was; the new content
// takes the old file's place in one step, with the key written again on what
// another program wrote to the file meanwhile (see TMadeFrom). A text that
// spans lines is refused with an Exception rather than written damaged, a text
// the encoding cannot hold with ETextNotWritable, and a file that cannot be
// read or replaced with an Exception.
class TInPlaceIniFile : public TCustomIniFile {
public:
    explicit TInPlaceIniFile(const std::wstring& FileName);

    std::wstring ReadString(const std::wstring& Section, const std::wstring& Ident,
                            const std::wstring& Default) const override;
    void WriteString(const std::wstring& Section, const std::wstring& Ident,
                     const std::wstring& Value) override;
    std::vector<std::wstring> ReadSection(const std::wstring& Section) const override;
    std::vector<std::wstring> ReadSections() const override;
    bool ValueExists(const std::wstring& Section, const std::wstring& Ident) const override;
};

// Splits text into lines at CR LF, CR or LF.
std::vector<std::wstring> SplitLines(const std::wstring& Text);
// Lines as the bytes of a UTF-16 LE text file: byte-order mark, CR LF after every line.
std::string EncodeUtf16LeLines(const std::vector<std::wstring>& Lines);
// The text of a file decoded by its byte-order mark (UTF-16 LE or BE, UTF-8);
// without one as UTF-8 when the bytes are well-formed UTF-8 and not plain
// ASCII, else in the ANSI code page. A stray last byte of UTF-16 is dropped.
std::wstring DecodeText(const std::string& Bytes);
// Our temporary files beside the files we write start with this; no other
// program's do.
inline constexpr wchar_t TempFilePrefix[] = L"~BrimloPeakMeter-";
// Writes Bytes as the whole new content of FileName without ever leaving it
// missing, empty or half-written, for a reader at any moment and after a kill
// at any moment: the bytes go complete to a temporary file of ours in the same
// folder, which takes the old file's attributes, creation time and access
// rules of its own and then takes the old file's name in one rename. A file
// that another program holds only delays the write, for about a second. A link
// is kept: the file it leads to is the one replaced, in its own folder. On
// failure the old file is untouched, no temporary file stays and an Exception
// "Cannot create file ..." is raised.
void ReplaceFileContent(const std::wstring& FileName, const std::string& Bytes);
// What the new content of a file that another program also writes was made
// from: the bytes the file held then (empty for no file), and how to make the
// content again from the bytes it holds now.
struct TMadeFrom {
    std::string Bytes;
    std::function<std::string(const std::string& Now)> Remake;
};
// ReplaceFileContent for a content made from the file, which never undoes a
// write of another program that came before its last look at the file: right
// before each attempt to rename, the file is read whole, opened only for that
// moment and shared only for reading, so that no half-written file is read.
// When it holds other bytes than the content was made from, the content is
// made again from them, goes to a new temporary file, and the file is looked at
// again. A look that finds the file held counts as a held attempt. A file gone
// at the look has no newer content: the content stands. What Remake raises goes
// out as it is.
void ReplaceFileContent(const std::wstring& FileName, const std::string& Bytes, const TMadeFrom& From);
// Writes Bytes as FileName where no file of that name exists, or only an empty
// one (what a write cut short leaves): complete to a temporary file, then
// renamed into place without replacing a file that appeared meanwhile. True
// when written; false when a file with content is there. Raises as
// ReplaceFileContent does.
bool CreateFileContent(const std::wstring& FileName, const std::string& Bytes);
// Removes the temporary files of ours that a killed write left in Folder; every
// other file stays.
void RemoveLeftoverTempFiles(const std::wstring& Folder);

}  // namespace IniFiles

// The direct INI of the shared settings file; adds nothing.
class TIniFile : public IniFiles::TIniFile {
public:
    using IniFiles::TIniFile::TIniFile;
};

// The memory INI of the shared settings file. Nothing reaches the file until
// UpdateFile, which rewrites it whole: UTF-16 LE with byte-order mark, the
// warning line first, CR LF after every line; merged first with what another
// program wrote to the file since it was read (see WriteToFile).
class TMemIniFile : public IniFiles::TMemIniFile {
public:
    using IniFiles::TMemIniFile::TMemIniFile;

    void UpdateFile();
};

inline constexpr wchar_t IniWarningLine[] = L";Warning! Editing this file, can cause Brimlo to stop work";
