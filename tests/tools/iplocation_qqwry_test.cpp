#include "tools/iplocation/TQQWry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "iplocation_builder.h"

namespace tarnwick {
namespace {

using test::Ip;
using test::WryBuilder;

// Five ranges, one per way of storing a location, with a gap between 5.x and 9.x.
struct Sample {
    std::string Data;
    uint32_t ModeOneRecord = 0; // offset of the record whose location is a mode-1 redirect
};

Sample MakeSample() {
    WryBuilder b;
    Sample s;
    const uint32_t shared = b.Text("中国"); // a country text that several records point at
    // 1.x: both texts in place
    const uint32_t r1 = b.InlineRecord(Ip(1, 255, 255, 255), "澳大利亚", "CZ88.NET");
    // 2.x: country by reference (mode 2), area in place
    const uint32_t r2 = b.CountryRedirectRecord(Ip(2, 255, 255, 255), shared, "北京市");
    // 3.x: whole location elsewhere (mode 1), holding both texts in place
    const uint32_t loc3 = b.Here();
    b.Text("日本");
    b.Text("东京都");
    const uint32_t r3 = b.LocationRedirectRecord(Ip(3, 255, 255, 255), loc3);
    // 4.x: mode 1 to a place that redirects the country again (mode 2); area 4 bytes later,
    // given by reference
    const uint32_t area4 = b.Text("上海市");
    const uint32_t loc4 = b.Here();
    b.U8(2);
    b.U24(shared);
    b.AreaRef(1, area4);
    const uint32_t r4 = b.LocationRedirectRecord(Ip(4, 255, 255, 255), loc4);
    // 5.x: area given by a zero reference
    const uint32_t r5 = b.Here();
    b.U32(Ip(5, 255, 255, 255));
    b.Text("美国");
    b.AreaRef(2, 0);
    // 9.x: country with a blank, area with blanks and a comma
    const uint32_t r9 = b.InlineRecord(Ip(9, 255, 255, 255), "美国 加州", "洛杉矶 某大学,图书馆");
    b.Index(Ip(1, 0, 0, 0), r1);
    b.Index(Ip(2, 0, 0, 0), r2);
    b.Index(Ip(3, 0, 0, 0), r3);
    b.Index(Ip(4, 0, 0, 0), r4);
    b.Index(Ip(5, 0, 0, 0), r5);
    b.Index(Ip(9, 0, 0, 0), r9);
    s.Data = b.Finish();
    s.ModeOneRecord = r3;
    return s;
}

std::string Place(TQQWry& wry, const std::string& address) {
    int64_t record = 0;
    std::vector<std::string> fields;
    if (!wry.FindRecord(address, record) || !wry.ReadRecordFields(fields, record))
        return "error: " + wry.ErrorText();
    return fields[2] + " " + fields[3];
}

TEST(IpLocationQQWry, EveryWayOfStoringALocation) {
    TQQWry wry;
    ASSERT_TRUE(wry.OpenBuffer(MakeSample().Data)) << wry.ErrorText();
    EXPECT_EQ(wry.RecordCount(), 6);
    struct Case {
        const char* Address;
        const char* Place;
    };
    const Case cases[] = {
        {"1.2.3.4", "澳大利亚 CZ88.NET"},
        {"2.0.0.0", "中国 北京市"},
        {"3.255.255.255", "日本 东京都"},
        {"4.1.1.1", "中国 上海市"},
        {"5.0.0.1", "美国 未知地区"},
        {"7.7.7.7", "美国 未知地区"}, // in the gap after 5.x: the range before it
        {"9.0.0.1", "美国 加州 洛杉矶 某大学 图书馆"},
        {"200.1.1.1", "美国 加州 洛杉矶 某大学 图书馆"},
        {"0.0.0.1", "澳大利亚 CZ88.NET"},   // below the first range
        {"-1.0.0.0", "澳大利亚 CZ88.NET"},  // negative parts end the search at record 1 as well
        {"1.2.3.4.5", "澳大利亚 CZ88.NET"}, // parts after the fourth are ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(Place(wry, c.Address), c.Place) << c.Address;
}

TEST(IpLocationQQWry, RecordLineAndFields) {
    TQQWry wry;
    ASSERT_TRUE(wry.OpenBuffer(MakeSample().Data));
    std::string line;
    ASSERT_TRUE(wry.ReadRecordLine(2, line));
    EXPECT_EQ(line, "2.0.0.0         2.255.255.255   中国 北京市\r\n");
    std::vector<std::string> fields;
    ASSERT_TRUE(wry.ReadRecordFields(fields, 6));
    // Words beyond the fourth stay in the list and are also joined onto the area.
    EXPECT_EQ(fields, (std::vector<std::string>{"9.0.0.0", "9.255.255.255", "美国",
                                                "加州 洛杉矶 某大学 图书馆", "洛杉矶", "某大学", "图书馆"}));

    for (int64_t bad : {int64_t(0), int64_t(7), int64_t(-1)}) {
        EXPECT_FALSE(wry.ReadRecordLine(bad, line));
        EXPECT_EQ(wry.ErrorText(), "IP信息记录号过小或越界！");
    }
}

TEST(IpLocationQQWry, EmptyAreaIsFilledIn) {
    WryBuilder b;
    const uint32_t r = b.InlineRecord(Ip(0, 0, 0, 255), "局域网", "");
    b.Index(0, r);
    TQQWry wry;
    ASSERT_TRUE(wry.OpenBuffer(b.Finish()));
    std::string line;
    ASSERT_TRUE(wry.ReadRecordLine(1, line));
    EXPECT_EQ(line, "0.0.0.0         0.0.0.255       局域网\r\n"); // the final blank gave way to CR LF
    EXPECT_EQ(Place(wry, "0.0.0.7"), "局域网 无");
}

TEST(IpLocationQQWry, SingleRecordAnswersEveryAddress) {
    WryBuilder b;
    const uint32_t r = b.InlineRecord(Ip(10, 0, 0, 255), "本机", "回环");
    b.Index(Ip(10, 0, 0, 0), r);
    TQQWry wry;
    ASSERT_TRUE(wry.OpenBuffer(b.Finish()));
    EXPECT_EQ(wry.RecordCount(), 1);
    for (const char* address : {"0.0.0.0", "10.0.0.1", "255.255.255.255", "127.0.0.1"})
        EXPECT_EQ(Place(wry, address), "本机 回环") << address;
}

TEST(IpLocationQQWry, AddressesThatAreNotOnes) {
    TQQWry wry;
    ASSERT_TRUE(wry.OpenBuffer(MakeSample().Data));
    for (const char* text : {"1.2.3", "", "1..2.3", "a.b.c.d", "1.2.3.", "1.2.3.4x", "ftp.example.com", "::1",
                             "99999999999.1.1.1", " 1.2.3.4"}) {
        int64_t value = 0;
        EXPECT_FALSE(wry.ParseIpAddress(text, value)) << text;
        EXPECT_EQ(wry.ErrorText(), "无效的IP地址！");
    }
    int64_t value = 0;
    ASSERT_TRUE(wry.ParseIpAddress("192.168.1.2", value));
    EXPECT_EQ(value, 3232235778);
    ASSERT_TRUE(wry.ParseIpAddress("300.0.0.1", value)); // parts are not limited to one byte
    EXPECT_EQ(value, 300LL * 16777216 + 1);
}

// Damaged databases: every read stays inside the data, and each gives a clean failure.
TEST(IpLocationQQWry, DamagedFiles) {
    const Sample good = MakeSample();
    struct Damage {
        const char* What;
        std::string Data;
        bool Opens;
    };
    std::vector<Damage> damages;
    {
        std::string d = good.Data;
        uint32_t first = 0, last = 0;
        std::memcpy(&first, d.data(), 4);
        std::memcpy(&last, d.data() + 4, 4);
        WryBuilder::SetU32(d, 0, last);
        WryBuilder::SetU32(d, 4, first);
        damages.push_back({"reversed header", d, true});
        d = good.Data;
        WryBuilder::SetU32(d, 4, 0xFFFFFFF0u);
        damages.push_back({"last index past the end", d, true});
        d = good.Data;
        WryBuilder::SetU32(d, 0, 0xFFFFFFF0u);
        WryBuilder::SetU32(d, 4, 0xFFFFFFF8u);
        damages.push_back({"index past the end", d, true});
        d = good.Data;
        for (size_t e = first; e + 7 <= d.size(); e += 7)
            WryBuilder::SetU24(d, e + 4, 0xFFFFFF); // every record offset past the end
        damages.push_back({"record offsets past the end", d, true});
        d = good.Data;
        WryBuilder::SetU24(d, good.ModeOneRecord + 5, 0xFFFFF0); // mode-1 target past the end
        damages.push_back({"redirect past the end", d, true});
        damages.push_back({"shorter than its header", good.Data.substr(0, 6), false});
    }
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.What);
        TQQWry wry;
        ASSERT_EQ(wry.OpenBuffer(d.Data), d.Opens);
        if (!d.Opens) {
            EXPECT_FALSE(wry.ErrorText().empty());
            continue;
        }
        for (const char* address : {"1.2.3.4", "3.3.3.3", "9.9.9.9"}) {
            // Either a place or an error with its message; never a crash or an empty answer.
            const std::string place = Place(wry, address);
            EXPECT_FALSE(place.empty() || place == "error: ") << address;
        }
    }

    // Header offsets that describe no index leave no records.
    TQQWry reversed;
    ASSERT_TRUE(reversed.OpenBuffer(damages[0].Data));
    EXPECT_EQ(reversed.RecordCount(), 0);
    EXPECT_EQ(Place(reversed, "1.2.3.4"), "error: IP信息记录号过小或越界！");

    // A text that runs to the end of the file without its terminating zero.
    WryBuilder b;
    b.Index(Ip(1, 0, 0, 0), 0); // index first this time: records follow it
    std::string unterminated = b.Finish();
    const uint32_t recordAt = static_cast<uint32_t>(unterminated.size());
    WryBuilder::SetU24(unterminated, 8 + 4, recordAt);
    unterminated += std::string("\xff\xff\xff\x01", 4) + "no terminator";
    TQQWry wry;
    ASSERT_TRUE(wry.OpenBuffer(unterminated));
    EXPECT_EQ(Place(wry, "1.0.0.1"), "error: 文件 DataWry.Dat 已损坏！");
}

// Every truncation and every single-byte change of a valid database is read without going
// outside it (the sanitizer build and the fuzz target check the reads themselves).
TEST(IpLocationQQWry, AnyDamageGivesADefinedAnswer) {
    const std::string data = MakeSample().Data;
    auto probe = [](const std::string& d) {
        TQQWry wry;
        if (!wry.OpenBuffer(d))
            return;
        for (const char* address : {"1.2.3.4", "2.1.1.1", "3.1.1.1", "4.1.1.1", "5.1.1.1", "9.1.1.1"}) {
            int64_t record = 0;
            std::vector<std::string> fields;
            if (wry.FindRecord(address, record) && wry.ReadRecordFields(fields, record)) {
                EXPECT_GE(fields.size(), 4u);
            }
        }
    };
    for (size_t n = 0; n < data.size(); ++n)
        probe(data.substr(0, n));
    for (size_t i = 0; i < data.size(); ++i) {
        for (char v : {'\0', '\x01', '\x02', '\xff'}) {
            std::string d = data;
            d[i] = v;
            probe(d);
        }
    }
}

} // namespace
} // namespace tarnwick
