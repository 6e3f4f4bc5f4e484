// Base object, streams and the wide string list of the run time.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "SysUtils.h"
#include "WideString.h"

namespace rtl {

class TObject {
public:
    virtual ~TObject() = default;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t p) { Seek(p, TSeekOrigin::soBeginning); }
    virtual int64_t Size();
    // Whole reads and writes: a short transfer raises EReadError "Stream read
    // error" or EWriteError "Stream write error".
    void ReadBuffer(void* buffer, size_t count);
    void WriteBuffer(const void* buffer, size_t count);
    int64_t CopyFrom(TStream& source, int64_t count);   // count 0: the whole source
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(size_t size) { data_.resize(size); if (pos_ > size) pos_ = size; }
    void Clear() { data_.clear(); pos_ = 0; }
    const std::vector<uint8_t>& Data() const { return data_; }
    std::vector<uint8_t>& Data() { return data_; }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

// A read-only view of bytes owned by someone else (a loaded resource).
class TReadOnlyMemoryStream : public TStream {
public:
    TReadOnlyMemoryStream(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void*, size_t) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(size_); }
    const uint8_t* Memory() const { return data_; }

protected:
    TReadOnlyMemoryStream() : data_(nullptr), size_(0) {}
    void Reset(const void* data, size_t size) { data_ = static_cast<const uint8_t*>(data); size_ = size; pos_ = 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// The wide string list: sorted or not, case-insensitive when sorted (unless
// CaseSensitive is set), an object per entry, name=value lookups. With
// OwnsObjects the list deletes the objects it drops.
class TQorStringList : public TObject {
public:
    TQorStringList() = default;
    ~TQorStringList() override;
    TQorStringList(const TQorStringList&) = delete;
    TQorStringList& operator=(const TQorStringList&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    const WideString& Strings(int index) const;
    void SetStrings(int index, WideString s);
    const WideString& operator[](int index) const { return Strings(index); }
    TObject* Objects(int index) const;
    void SetObjects(int index, TObject* object);

    int Add(WideString s, TObject* object = nullptr);
    void Insert(int index, WideString s, TObject* object = nullptr);
    void Delete(int index);
    void Clear();
    void Append(const TQorStringList& other);
    void Assign(const TQorStringList& other);   // strings and object pointers, not ownership
    int IndexOf(WideStringView s) const;
    int IndexOfObject(const TObject* object) const;
    // Binary search of a sorted list: true when found; index is the position
    // of the match or where it would be inserted.
    bool Find(WideStringView s, int& index) const;
    void Sort();
    void CustomSort(int (*compare)(const TQorStringList&, int, int));
    void Exchange(int a, int b);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);
    TDuplicates Duplicates = TDuplicates::dupIgnore;
    bool OwnsObjects = false;

    // name=value entries
    WideString Names(int index) const;
    WideString ValueFromIndex(int index) const;
    int IndexOfName(WideStringView name) const;
    WideString Values(WideStringView name) const;
    void SetValues(WideStringView name, WideStringView value);

    // Lines joined and ended by CR LF; setting splits at CR LF, CR or LF.
    WideString Text() const;
    void SetText(WideStringView text);
    // Entries joined by commas, quoted where needed.
    WideString CommaText() const;

    int CompareStrings(WideStringView a, WideStringView b) const;

private:
    struct Item {
        WideString text;
        TObject* object = nullptr;
    };
    void CheckIndex(int index) const;
    void DropObject(TObject* object);
    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
};

} // namespace rtl
