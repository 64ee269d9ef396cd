/*
 * Builds the one table that ties each connection setting to three places: its Config.ini section
 * and key, its TConnectionOptions member, and its position in a site's Option blob.
 * ConnectionFields() hands this table out. Each of the three constexpr helpers fixes the field
 * kind and fills exactly one of the two member-pointer slots, leaving the other null, so readers
 * switch on Type and use the matching pointer. Entries follow Config.ini order, which differs from
 * blob order.
 */
#include "store/TConnectionOptions.h"

namespace tarnwick {

namespace {

using K = TConnectionField::Kind;
using S = TSiteOptionSection;
using O = TConnectionOptions;

// Bool entry: the offsets below give each flag one byte, e.g. Transfer's IsBinaryMode at 10 and
// IsAsciiMode at 11.
constexpr TConnectionField B(const char* section, const char* key, bool O::*m, S s, size_t at) {
    return {section, key, K::Bool, m, nullptr, s, at};
}
// Int32 entry taking four bytes in the blob, e.g. ControlConnectTimeout at 0 is followed by
// ControlConnectRepeatCount at 4.
constexpr TConnectionField I(const char* section, const char* key, int32_t O::*m, S s, size_t at) {
    return {section, key, K::Int32, nullptr, m, s, at};
}
// Byte entry: one byte in the blob read into an int32_t member; SSLVersion sits at Security offset
// 4, right after the four flags at 0 to 3.
constexpr TConnectionField Y(const char* section, const char* key, int32_t O::*m, S s, size_t at) {
    return {section, key, K::Byte, nullptr, m, s, at};
}

// Offsets are packed with no padding. In Connection, the int at 16 is followed by a flag at 20 and
// DataPortMinValue at 21. AcceptWaitTimeout is listed sixth yet sits at 39, between
// SendCommandIntervalTime at 35 and CommandTimeout at 43, and the last int ends at byte 62.
// IsShowAllServerFile is listed first under Normal but fills Advanced offset 3, between the rename
// bytes at 1 and 2 and SendFEATCommand at 4.
const TConnectionField Fields[] = {
    B("Normal", "IsShowAllServerFile", &O::IsShowAllServerFile, S::Advanced, 3),

    I("Connect", "ControlConnectTimeout", &O::ControlConnectTimeout, S::Connection, 0),
    I("Connect", "ControlConnectRepeatCount", &O::ControlConnectRepeatCount, S::Connection, 4),
    I("Connect", "ControlConnectRepeatTime", &O::ControlConnectRepeatTime, S::Connection, 8),
    I("Connect", "DataConnectConnectTimeout", &O::DataConnectConnectTimeout, S::Connection, 12),
    I("Connect", "DataConnectRepeatCount", &O::DataConnectRepeatCount, S::Connection, 16),
    I("Connect", "AcceptWaitTimeout", &O::AcceptWaitTimeout, S::Connection, 39),
    B("Connect", "IsLimitDataPortRange", &O::IsLimitDataPortRange, S::Connection, 20),
    I("Connect", "DataPortMinValue", &O::DataPortMinValue, S::Connection, 21),
    I("Connect", "DataPortMaxValue", &O::DataPortMaxValue, S::Connection, 25),
    B("Connect", "IsPortModeRandomPort", &O::IsPortModeRandomPort, S::Connection, 29),
    B("Connect", "IsFreeSendKeepConnectCommand", &O::IsFreeSendKeepConnectCommand, S::Connection, 30),
    I("Connect", "FreeKeepConnectCommand", &O::FreeKeepConnectCommand, S::Connection, 31),
    I("Connect", "SendCommandIntervalTime", &O::SendCommandIntervalTime, S::Connection, 35),
    I("Connect", "CommandTimeout", &O::CommandTimeout, S::Connection, 43),
    I("Connect", "WaitTimeAfterGracefullyClosed", &O::WaitTimeAfterGracefullyClosed, S::Connection, 47),
    I("Connect", "RepeatCountGracefullyClosed", &O::RepeatCountGracefullyClosed, S::Connection, 51),
    I("Connect", "CommandFailRepeatCount", &O::CommandFailRepeatCount, S::Connection, 55),
    I("Connect", "DataConnectRecvSendTimeOut", &O::DataConnectRecvSendTimeOut, S::Connection, 59),

    B("Transfer", "IsUploadSpeed", &O::IsUploadSpeed, S::Transfer, 0),
    I("Transfer", "UploadSpeed", &O::UploadSpeed, S::Transfer, 1),
    B("Transfer", "IsDownloadSpeed", &O::IsDownloadSpeed, S::Transfer, 5),
    I("Transfer", "DownloadSpeed", &O::DownloadSpeed, S::Transfer, 6),
    B("Transfer", "IsBinaryMode", &O::IsBinaryMode, S::Transfer, 10),
    B("Transfer", "IsAsciiMode", &O::IsAsciiMode, S::Transfer, 11),
    B("Transfer", "IsPasvMode", &O::IsPasvMode, S::Transfer, 12),
    B("Transfer", "IsPortMode", &O::IsPortMode, S::Transfer, 13),
    B("Transfer", "IsFileShareAccess", &O::IsFileShareAccess, S::Transfer, 14),
    B("Transfer", "IsUseSmartTransfer", &O::IsUseSmartTransfer, S::Transfer, 15),
    B("Transfer", "IsUseControlChannelIPConnectWhenPasv", &O::IsUseControlChannelIPConnectWhenPasv,
      S::Transfer, 16),

    B("Charset", "IsUseLocalCharset", &O::IsUseLocalCharset, S::Charset, 0),
    B("Charset", "IsUseAutoCheckUTF8", &O::IsUseAutoCheckUTF8, S::Charset, 1),
    B("Charset", "IsUseUTF8", &O::IsUseUTF8, S::Charset, 2),

    B("SSL", "IsNoSSL", &O::IsNoSSL, S::Security, 0),
    B("SSL", "IsAuthSSL", &O::IsAuthSSL, S::Security, 1),
    B("SSL", "IsAbsoluteSSL", &O::IsAbsoluteSSL, S::Security, 2),
    B("SSL", "IsAuthTLS", &O::IsAuthTLS, S::Security, 3),
    Y("SSL", "SSLVersion", &O::SSLVersion, S::Security, 4),
    B("SSL", "IsEnableModeZ", &O::IsEnableModeZ, S::Security, 5),
    B("SSL", "IsDisableModeZ", &O::IsDisableModeZ, S::Security, 6),
    B("SSL", "IsAllowPlainFallback", &O::IsAllowPlainFallback, S::Security, 7),

    B("Advance", "IsAutoReConnectIfQueueHaveCommand", &O::IsAutoReConnectIfQueueHaveCommand, S::Advanced, 0),
    Y("Advance", "UploadRenameRules", &O::UploadRenameRules, S::Advanced, 1),
    Y("Advance", "DownloadRenameRules", &O::DownloadRenameRules, S::Advanced, 2),
    B("Advance", "SendFEATCommand", &O::SendFEATCommand, S::Advanced, 4),
    B("Advance", "SendCLNTCommand", &O::SendCLNTCommand, S::Advanced, 5),
};

} // namespace

// The span views the static array, so it stays valid for the whole run and callers may keep it.
std::span<const TConnectionField> ConnectionFields() {
    return Fields;
}

} // namespace tarnwick
