// Unit QorTrxTable: the translation table. One row for every translatable
// text of a module file (every listed form property and every named resource
// string) with its value, a reference value, a comment and a translated mark.
// It edits the module's forms and string tables in memory as rows are posted,
// takes translations over from an older table, and saves everything back.
//
// Comments and translated marks live in two RCDATA resources of the module,
// language 0, UTF-16LE without byte-order mark, each line followed by CR LF,
// in table order, the single line "." when there is nothing to list:
//   "QOR_TRX_XRC"   TranID=Comment   for every row with a comment
//   "QOR.XRS"       TranID=TRUE      for every translated row
//   "QOR_TRX_SRC"   TranID=Source    for every translated row whose source
//                                    text is recorded: the program's text it
//                                    was translated from, with "\" written
//                                    "\\", CR "\r" and LF "\n"
// Read back, an entry belongs to the row whose TranID equals the text before
// its first "=" (ignoring case); a mark counts when its value is neither empty
// nor "false". A comment is one line: line breaks in it are saved as blanks.
//
// Failures:
//   empty module file name              EQorInternalError "No filename given to initialize the translation table."
//   module file missing                 EQorGeneralError "File %s doesn't exist."
//   saving the application file         EQorInternalError "You can not save changes directly to the application exe (%s)."
//   StringTableID of a form property    EQorInternalError "Can not get StringTableID if not a string resource." (set: "Can not set ...")
//   PDfmProp of a resource string       EQorInternalError "Can not get PDfmProp for a string resource." (set: "Can not set ...")
//   PDfmProp without a type             EQorInternalError "Can not get PDfmProp for an undefined type." (set: "Can not set ...")
//   a resource string whose format differs from its reference   the errors of rtl::CheckFormatMatch
//   a resource string set to an empty text   EQorGeneralError "The resource string %s can not be set to an empty text."
// A save that fails part-way discards the whole update: the module file
// stays as it was.
#pragma once
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "QorLX/QorLXVarArrayDataSet.h"
#include "QorTrx/QorTrxDfmUtils.h"

namespace QorTrxTable {

using rtl::WideString;
using rtl::WideStringView;

inline constexpr char16_t kResourceStringType[] = u"resourcestring";

class TQorTransTable : public QorLXVarArrayDataSet::TQorVarArrayDataSet {
public:
    TQorTransTable();
    ~TQorTransTable() override;

    // The seven fields, bound each time the table opens.
    db::TField* FieldTranID = nullptr;
    db::TField* FieldTranType = nullptr;
    // A resource string's id; for a form property its index in AllProps
    // (a reference that holds while the table keeps its forms).
    db::TField* FieldStringTableIDOrPDfmProp = nullptr;
    db::TField* FieldRefValue = nullptr;
    db::TField* FieldTranValue = nullptr;
    db::TField* FieldComment = nullptr;
    db::TField* FieldTranslated = nullptr;

    WideString ModuleFileName;
    QorTrxDfmUtils::TDfmFormList Forms;
    QorTrxDfmUtils::TDfmPropertyList AllProps;
    // The lines of the module's "QOR.DRC" (decimal id "=" name), sorted. The
    // list is made on the first call after a load: the load itself looks the
    // names up from the lines, and most users never ask for the list.
    rtl::TQorStringList& StringIdMap();
    // The module's string tables (see QorTrxResourceUtils::ReadStringTables).
    rtl::TQorStringList StringBlocks;
    // The table was loaded from the application file itself: read-only.
    bool IsApplicationFile = false;

    void LoadFromModule(const WideString& appFileName, const WideString& moduleFileName);
    // Takes over the translations of Source, a table of the same texts
    // loaded from an older module.
    void MergeFrom(TQorTransTable& source);
    // Puts every resource string that is a format of several arguments in
    // canonical form (rtl::CanonicalizeFormat), each changed row posted;
    // KeepReference first makes the row's own text its reference, which the
    // post then checks the canonical form against.
    void CanonicalizeFormats(bool keepReference);
    void SaveToModule();
    // Makes the row with that key current (ignoring case); false, and the
    // current row unchanged, when there is none.
    bool LocateTranID(const WideString& key);
    // The program's text that the translation of the row with that key was
    // made from, as recorded (empty when none is). Saved for translated rows
    // only; a merge takes over Source's records of the rows it takes over.
    WideString SourceText(const WideString& key) const;
    // Records it; an empty text forgets the record.
    void SetSourceText(const WideString& key, const WideString& text);

    // The current row.
    WideString TranID() const;
    void SetTranID(const WideString& value);
    WideString TranType() const;
    void SetTranType(const WideString& value);
    WideString RefValue() const;
    void SetRefValue(const WideString& value);
    WideString TranValue() const;
    void SetTranValue(const WideString& value);
    WideString Comment() const;
    void SetComment(const WideString& value);
    bool Translated() const;
    void SetTranslated(bool value);
    uint32_t StringTableID() const;
    void SetStringTableID(uint32_t value);
    QorTrxDfmUtils::TDfmProperty* PDfmProp() const;
    void SetPDfmProp(QorTrxDfmUtils::TDfmProperty* value);
    bool IsResourceString() const;

protected:
    void DoAfterInsert() override;
    void DoBeforePost() override;
    void InternalInitFieldDefs() override {}
    void AfterCreateFields() override;

private:
    // The id map's text as loaded, until StringIdMap makes its list of lines.
    WideString idMapText_;
    bool idMapPending_ = false;
    rtl::TQorStringList stringIdMap_;
    // Recorded source texts by the row's own key, exactly as written:
    // keys that differ only in case belong to different rows.
    std::unordered_map<WideString, WideString> sourceTexts_;

    void BindFieldReferences();
    void ApplyValue();
    // The stored value of a field in the row at Row of the view, read in place.
    const rtl::Variant* StoredValue(int row, int field);
    // Makes the row at Row current, edits it with Change and posts it; the
    // view index where the post left the row.
    int PostRowChange(int row, const std::function<void()>& change);
    // The view's records in order, and the view index of one of them,
    // looked for first at Guess.
    std::vector<QorLXDataSet::TRecordHandle> RecordsInView() const;
    int PlaceOfRecord(QorLXDataSet::TRecordHandle record, int guess);
};

void Initialize();
void Finalize();

} // namespace QorTrxTable
