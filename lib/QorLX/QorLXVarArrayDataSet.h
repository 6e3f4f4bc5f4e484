// Unit QorLXVarArrayDataSet: TQorVarArrayDataSet, the in-memory storage behind
// the record engine. Every record is a row cell holding an array of variants,
// one per field; the cell's address is the record handle. Records exist only
// while the dataset is open: closing discards them.
#pragma once
#include <memory>
#include <vector>
#include "QorLX/QorLXClasses.h"
#include "QorLX/QorLXDataSet.h"

namespace QorLXVarArrayDataSet {

// The unit keeps no state of its own.
void Initialize();
void Finalize();

using TVariantArray = std::vector<rtl::Variant>;

// One record: FieldCount values in field-index order, from its creation on.
struct TRowCell {
    TVariantArray Values;
};

// A list of row cells; Items checks the index as TQorList does.
class TVarArrayList : public QorLXClasses::TQorList {
public:
    TRowCell* Items(int index) const { return static_cast<TRowCell*>(Get(index)); }
};

class TQorVarArrayDataSet : public QorLXDataSet::TQorDataSet {
public:
    TQorVarArrayDataSet();
    ~TQorVarArrayDataSet() override;

    // Every row cell in creation order; the dataset owns them.
    const TVarArrayList& Rows() const { return *rows_; }

protected:
    void InternalClose() override;
    void FillRecordList(QorLXClasses::TQorList& list, QorLXDataSet::TRecordHandle current) override;
    void GetRecordValue(QorLXDataSet::TRecordHandle handle, int fieldIndex, rtl::Variant& value) override;
    void SetRecordValue(QorLXDataSet::TRecordHandle handle, int fieldIndex, const rtl::Variant& value) override;
    void TakeRecordValue(QorLXDataSet::TRecordHandle handle, int fieldIndex, rtl::Variant&& value) override;
    void FreeRecord(QorLXDataSet::TRecordHandle handle) override;
    QorLXDataSet::TRecordHandle NewRecord() override;
    const rtl::Variant* PeekRecordValue(QorLXDataSet::TRecordHandle handle, int fieldIndex) override;
    void PrefetchRecords(const QorLXDataSet::TRecordHandle (&handles)[QorLXDataSet::TQorDataSet::PrefetchDepths]) override;
    void ReadRecordValues(QorLXDataSet::TRecordHandle handle, rtl::Variant* values, int count) override;
    void FreeAllRows();

private:
    std::unique_ptr<TVarArrayList> rows_;
};

} // namespace QorLXVarArrayDataSet
