// Names of the field types, as error texts and reports print them.
#include "DBTypes.h"

namespace db {

const char* FieldTypeName(TFieldType type) {
    static const char* const names[] = {
        "Unknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float", "Currency",
        "BCD", "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob",
        "Memo", "FixedChar", "WideString", "Largeint", "Variant", "Interface", "IDispatch", "Guid",
    };
    auto index = static_cast<unsigned>(type);
    return index < sizeof names / sizeof names[0] ? names[index] : "Unknown";
}

} // namespace db
