// The packed records: site options and the traffic record, their byte layout and odd lengths.
#include "store/PackedBytes.h"
#include "store/PasswordCipher.h"
#include "store/TSetupProxy.h"
#include "store/TSiteOptions.h"
#include "store/TStoreError.h"
#include "store/TTrafficStatistics.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace packed;

TEST(SiteOptions, DefaultsOfANewSiteAtTheirOffsets) {
    const TBytes b = TSiteOptions::Defaults().Encode();
    ASSERT_EQ(b.size(), 1476u);
    EXPECT_EQ(GetInt32(b, 0), -1); // no proxy
    EXPECT_EQ(b[4], 0);            // empty note
    const size_t t = 406, c = 622, s = 862, cs = 1070, a = 1274;
    EXPECT_EQ(b[t + 0], 0); // upload limit off
    EXPECT_EQ(GetInt32(b, t + 1), 4);
    EXPECT_EQ(GetInt32(b, t + 6), 4);
    EXPECT_EQ(b[t + 10], 1); // binary
    EXPECT_EQ(b[t + 12], 1); // passive
    EXPECT_EQ(b[t + 14], 1); // shared access
    EXPECT_EQ(b[t + 15], 1); // smart transfer
    EXPECT_EQ(GetInt32(b, c + 0), 15);
    EXPECT_EQ(GetInt32(b, c + 4), 30);
    EXPECT_EQ(GetInt32(b, c + 8), 3);
    EXPECT_EQ(GetInt32(b, c + 21), 1200);
    EXPECT_EQ(GetInt32(b, c + 25), 65535);
    EXPECT_EQ(b[c + 29], 1);            // random port
    EXPECT_EQ(GetInt32(b, c + 35), 30); // keep-alive interval
    EXPECT_EQ(GetInt32(b, c + 43), 45);
    EXPECT_EQ(GetInt32(b, c + 47), 8);
    EXPECT_EQ(GetInt32(b, c + 51), 10);
    EXPECT_EQ(GetInt32(b, c + 55), 5);
    EXPECT_EQ(GetInt32(b, c + 59), 120);
    EXPECT_EQ(b[s + 0], 1);  // no SSL
    EXPECT_EQ(b[s + 4], 2);  // SSL V23
    EXPECT_EQ(b[s + 6], 1);  // MODE Z off
    EXPECT_EQ(b[cs + 0], 1); // local code page
    EXPECT_EQ(b[a + 0], 1);  // auto-reconnect
    EXPECT_EQ(b[a + 3], 1);  // hidden files
    EXPECT_EQ(b[a + 4], 1);  // FEAT
    EXPECT_EQ(b[a + 5], 1);  // CLNT
    // Padding stays zero.
    for (size_t i = 205; i < 406; ++i)
        ASSERT_EQ(b[i], 0) << i;
    for (size_t i = a + 6; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << i;
}

TEST(SiteOptions, RoundTripOfEveryField) {
    TSiteOptions o;
    o.ProxyServerID = 77;
    o.Note = "备注 note";
    o.IsUploadSpeed = true;
    o.UploadSpeed = 999999999;
    o.IsAsciiMode = true;
    o.IsBinaryMode = false;
    o.IsPortMode = true;
    o.IsPasvMode = false;
    o.IsUseControlChannelIPConnectWhenPasv = true;
    o.DataPortMinValue = 40000;
    o.FreeKeepConnectCommand = 1;
    o.IsAuthTLS = true;
    o.IsNoSSL = false;
    o.SSLVersion = 3;
    o.IsEnableModeZ = true;
    o.IsDisableModeZ = false;
    o.IsAllowPlainFallback = true;
    o.IsUseUTF8 = true;
    o.IsUseLocalCharset = false;
    o.DownloadRenameRules = 3;
    o.SendCLNTCommand = false;
    const TSiteOptions back = TSiteOptions::Decode(o.Encode());
    EXPECT_EQ(back.Encode(), o.Encode());
    EXPECT_EQ(back.Note, "备注 note");
    EXPECT_EQ(back.UploadSpeed, 999999999);
    EXPECT_EQ(back.ProxyServerID, 77);
    // The note is kept in the legacy code page.
    const TBytes b = o.Encode();
    EXPECT_EQ(b[4], 9); // "备注" is 4 GBK bytes, " note" 5
    EXPECT_EQ(b[5], 0xB1);
}

TEST(SiteOptions, ShortLongAndMissingBlobs) {
    // A group's blob (four zero sections): those decode as zeros, the two missing keep defaults.
    const TSiteOptions group = TSiteOptions::Decode(TSiteOptions::GroupBlob());
    EXPECT_EQ(group.ProxyServerID, 0);
    EXPECT_FALSE(group.IsNoSSL);
    EXPECT_TRUE(group.IsUseLocalCharset); // section 5 missing: default
    EXPECT_TRUE(group.SendFEATCommand);   // section 6 missing: default

    // No blob at all: a new site's options.
    EXPECT_EQ(TSiteOptions::Decode({}).Encode(), TSiteOptions::Defaults().Encode());
    // A blob cut in the middle of the general section.
    EXPECT_EQ(TSiteOptions::Decode(TBytes(3, 0xFF)).Encode(), TSiteOptions::Defaults().Encode());
    // A longer blob: the extra bytes are ignored.
    TBytes longer = TSiteOptions::Defaults().Encode();
    longer.resize(5000, 0xAB);
    EXPECT_EQ(TSiteOptions::Decode(longer).Encode(), TSiteOptions::Defaults().Encode());
    // A note length byte larger than its field is clamped.
    TBytes bad = TSiteOptions::Defaults().Encode();
    bad[4] = 255;
    for (size_t i = 5; i < 406; ++i)
        bad[i] = 'x';
    EXPECT_EQ(TSiteOptions::Decode(bad).Note, std::string(200, 'x'));
}

TEST(SiteOptions, ZeroMeansTheUsualValue) {
    TSiteOptions o;
    o.WaitTimeAfterGracefullyClosed = 0;
    o.RepeatCountGracefullyClosed = 0;
    o.CommandFailRepeatCount = 0;
    o.DataConnectRecvSendTimeOut = 0;
    o.ApplyZeroDefaults();
    EXPECT_EQ(o.WaitTimeAfterGracefullyClosed, 8);
    EXPECT_EQ(o.RepeatCountGracefullyClosed, 10);
    EXPECT_EQ(o.CommandFailRepeatCount, 5);
    EXPECT_EQ(o.DataConnectRecvSendTimeOut, 120);
}

TEST(TrafficStatistics, RoundTripLayoutAndOddLengths) {
    TTrafficStatistics t;
    t.LastLoginTime = 39522.88027777778;
    t.LastCommandBytes = 1;
    t.LastReplyBytes = 2;
    t.LastUploadBytes = 3;
    t.LastDownloadBytes = 5'000'000'000LL;
    t.LoginCount = 6;
    t.TotalCommandBytes = 7;
    t.TotalReplyBytes = 8;
    t.TotalUploadBytes = 9;
    t.TotalDownloadBytes = 10;
    const TBytes b = t.Encode();
    ASSERT_EQ(b.size(), 240u);
    EXPECT_EQ(GetDouble(b, 0), t.LastLoginTime);
    EXPECT_EQ(GetInt64(b, 32), 5'000'000'000LL);
    EXPECT_EQ(GetInt64(b, 40), 6);
    EXPECT_EQ(GetInt64(b, 72), 10);
    EXPECT_EQ(TTrafficStatistics::Decode(b).Encode(), b);

    EXPECT_EQ(TTrafficStatistics::Decode({}).Encode(), TBytes(240, 0));
    TBytes shortBlob(b.begin(), b.begin() + 44); // up to half of the login count
    const auto s = TTrafficStatistics::Decode(shortBlob);
    EXPECT_EQ(s.LastDownloadBytes, 5'000'000'000LL);
    EXPECT_EQ(s.LoginCount, 6); // the low bytes that were there
    EXPECT_EQ(s.TotalDownloadBytes, 0);
    TBytes longBlob = b;
    longBlob.resize(10000, 0xEE);
    EXPECT_EQ(TTrafficStatistics::Decode(longBlob).Encode(), b);
}

TEST(TrafficStatistics, SessionBookkeeping) {
    TTrafficStatistics stored;
    stored.LoginCount = 2;
    stored.TotalUploadBytes = 100;
    stored.LastUploadBytes = 50;
    TTrafficStatistics t = TTrafficStatistics::StartSession(1000.5, stored);
    EXPECT_EQ(t.LastLoginTime, 1000.5);
    EXPECT_EQ(t.LastUploadBytes, 0);
    t.EndSession(10, 20, 30, 40);
    EXPECT_EQ(t.LoginCount, 3);
    EXPECT_EQ(t.TotalUploadBytes, 130);
    EXPECT_EQ(t.LastDownloadBytes, 40);
    EXPECT_EQ(t.TotalDownloadBytes, 40);
}

} // namespace
} // namespace tarnwick

namespace tarnwick {
namespace {

// Records from other installations and from the network are outside input: whatever the bytes,
// decoding neither crashes nor reads past them (the sanitizer build checks the latter).
TEST(RecordDecoders, SurviveArbitraryBytes) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 2000; ++round) {
        TBytes bytes(next() % 1600);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(next());
        if (bytes.size() >= 8 && round % 2 == 0) { // a plausible proxy-file header
            packed::PutInt32(bytes, 0, 100729347);
            packed::PutInt32(bytes, 4, static_cast<int32_t>((bytes.size() - 8) / 454));
        }
        const TSiteOptions o = TSiteOptions::Decode(bytes);
        EXPECT_LE(o.Note.size(), 200u * 3);
        TTrafficStatistics::Decode(bytes);
        TSetupProxy list;
        DecodeProxyFile(bytes, "k", list);
        for (const auto& p : list)
            EXPECT_LE(p.Name.size(), 60u * 3);
        std::string hex;
        for (size_t i = 0; i < bytes.size() % 100; ++i)
            hex.push_back("0123456789ABCDEF"[bytes[i] & 15]);
        try {
            DecryptPassword(hex, "k");
        } catch (const TStoreError&) {
        }
    }
}

} // namespace
} // namespace tarnwick
