// A small variant-array table for the dataset tests, with the engine's
// protected parts opened up and the units started once per test binary.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>
#include "QorLX/QorLXClasses.h"
#include "QorLX/QorLXDataSet.h"
#include "QorLX/QorLXVarArrayDataSet.h"

namespace dstest {

using db::TFieldType;
using rtl::Variant;

struct Column {
    std::string name;
    TFieldType type;
    int size = 0;
    bool required = false;
};

class Table : public QorLXVarArrayDataSet::TQorVarArrayDataSet {
public:
    explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}
    ~Table() override { Close(); }

    using TDataSet::SetBufferCount;
    using TQorDataSet::CurrentIndex;
    using TQorDataSet::RecordList;

    // Records the view will no longer get from storage (as if removed by someone else).
    std::set<QorLXDataSet::TRecordHandle> Hidden;
    int FillCount = 0;

    QorLXDataSet::TRecordHandle HandleAt(int index) const { return RecordList->Get(index); }
    Variant StoredValue(int viewIndex, const std::string& field) {
        Variant v;
        GetRecordValue(RecordList->Get(viewIndex), FieldByName(field)->Index(), v);
        return v;
    }
    // The values of one field along the view.
    std::vector<rtl::WideString> ViewText(const std::string& field) {
        std::vector<rtl::WideString> out;
        for (int i = 0; i < RecordList->Count(); ++i) out.push_back(rtl::VarToWideStr(StoredValue(i, field)));
        return out;
    }
    std::vector<int> ViewInts(const std::string& field) {
        std::vector<int> out;
        for (int i = 0; i < RecordList->Count(); ++i) out.push_back(StoredValue(i, field).AsInteger());
        return out;
    }
    db::TGetResult FetchCurrent(bool doCheck) {
        db::TRecordBuffer buffer = AllocRecordBuffer();
        db::TGetResult r = db::TGetResult::grError;
        try {
            r = GetRecord(buffer, db::TGetMode::gmCurrent, doCheck);
        } catch (...) {
            FreeRecordBuffer(buffer);
            throw;
        }
        FreeRecordBuffer(buffer);
        return r;
    }
    bool QuickFindPublic(const Variant& key, int& position, db::TLocateOptions options) {
        return QuickFind(key, position, options);
    }

protected:
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        for (const auto& c : columns_) FieldDefs().Add(c.name, c.type, c.size, c.required);
    }
    void FillRecordList(QorLXClasses::TQorList& list, QorLXDataSet::TRecordHandle current) override {
        ++FillCount;
        TQorVarArrayDataSet::FillRecordList(list, current);
        for (int i = list.Count() - 1; i >= 0; --i)
            if (Hidden.count(list.Get(i))) list.Delete(i, 1);
    }

private:
    std::vector<Column> columns_;
};

// Appends one record with the given values, in field order.
inline void AddRow(Table& t, std::initializer_list<Variant> values) {
    t.Append();
    int i = 0;
    for (const Variant& v : values) t.Fields(i++)->SetValue(v);
    t.Post();
}

inline void InsertRow(Table& t, std::initializer_list<Variant> values) {
    t.Insert();
    int i = 0;
    for (const Variant& v : values) t.Fields(i++)->SetValue(v);
    t.Post();
}

// Starts the units the datasets need, as the program start does.
class UnitsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        QorLXClasses::Initialize();
        QorLXDataSet::Initialize();
        QorLXVarArrayDataSet::Initialize();
    }
    void TearDown() override {
        QorLXVarArrayDataSet::Finalize();
        QorLXDataSet::Finalize();
        QorLXClasses::Finalize();
    }
};

} // namespace dstest
