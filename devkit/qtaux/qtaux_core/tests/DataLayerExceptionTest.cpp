#include "prime/DataLayerException.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(DataLayerExceptionTest, CarriesLocationAndUtf8Message)
{
    const QString message = QString::fromUtf8("no such table: \xc3\xbc"
                                              "ber_\xe6\x97\xa5");
    const DataLayerException e("SQLiteDatabase::prepareStmt", message);
    EXPECT_STREQ(e.what(), message.toUtf8().constData());
    EXPECT_EQ(e.location(), "SQLiteDatabase::prepareStmt");
    EXPECT_EQ(e.message(), message);
    EXPECT_EQ(e.toString(), "DataLayerException at SQLiteDatabase::prepareStmt - " + message);

    const DataLayerException copy = e;
    EXPECT_STREQ(copy.what(), e.what());
    EXPECT_EQ(copy.toString(), e.toString());
}

TEST(DataLayerExceptionTest, IsCaughtAsAStandardException)
{
    try {
        throw DataLayerException("SQLiteDatabase::exec", "disk I/O error");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "disk I/O error");
        const auto* dataLayer = dynamic_cast<const DataLayerException*>(&e);
        ASSERT_NE(dataLayer, nullptr);
        EXPECT_EQ(dataLayer->toString(), "DataLayerException at SQLiteDatabase::exec - disk I/O error");
        return;
    }
    FAIL() << "not thrown";
}

} // namespace
