// Feeds arbitrary text to the reading of stored password texts, which come
// from the database file and from the control server. Reading must return
// without undefined behaviour; a text taken for a salted one must stay
// within the check's limits; and a check against a cheap one must finish.
#include "user/PasswordHash.h"

#include "EntityFuzzSupport.h"

#include <QString>

#include <cstdint>

using namespace entity_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)PasswordHash::isLegacy(text);
    (void)PasswordHash::isSha1Hex(text);
    PasswordHash::Cost cost;
    if (PasswordHash::readCost(text, &cost)) {
        require(cost.log2N >= 1 && cost.log2N <= 20 && cost.r >= 1 && cost.p >= 1);
        // Only cheap texts are checked: the limits allow a check of a
        // quarter of a second, too slow for a fuzzer's loop.
        if (cost.log2N <= 8 && cost.r <= 8 && cost.p <= 2)
            require(!PasswordHash::verify(text, text).accepted);
    } else {
        // Only the unsalted form can accept anything then, and not the
        // text itself unless it is that form.
        if (PasswordHash::verify(text, text).accepted)
            require(PasswordHash::isLegacy(text));
    }
    return 0;
}
