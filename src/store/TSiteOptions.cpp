#include "store/TSiteOptions.h"

#include "store/PackedBytes.h"

namespace tarnwick {

using namespace packed;

TBytes TSiteOptions::Encode() const {
    TBytes b(TotalSize, 0);
    size_t o = GeneralAt;
    PutInt32(b, o + 0, ProxyServerID);
    PutShortString(b, o + 4, NoteMaxBytes, Note);

    o = TransferAt;
    PutBool(b, o + 0, IsUploadSpeed);
    PutInt32(b, o + 1, UploadSpeed);
    PutBool(b, o + 5, IsDownloadSpeed);
    PutInt32(b, o + 6, DownloadSpeed);
    PutBool(b, o + 10, IsBinaryMode);
    PutBool(b, o + 11, IsAsciiMode);
    PutBool(b, o + 12, IsPasvMode);
    PutBool(b, o + 13, IsPortMode);
    PutBool(b, o + 14, IsFileShareAccess);
    PutBool(b, o + 15, IsUseSmartTransfer);
    PutBool(b, o + 16, IsUseControlChannelIPConnectWhenPasv);

    o = ConnectionAt;
    PutInt32(b, o + 0, ControlConnectTimeout);
    PutInt32(b, o + 4, ControlConnectRepeatCount);
    PutInt32(b, o + 8, ControlConnectRepeatTime);
    PutInt32(b, o + 12, DataConnectConnectTimeout);
    PutInt32(b, o + 16, DataConnectRepeatCount);
    PutBool(b, o + 20, IsLimitDataPortRange);
    PutInt32(b, o + 21, DataPortMinValue);
    PutInt32(b, o + 25, DataPortMaxValue);
    PutBool(b, o + 29, IsPortModeRandomPort);
    PutBool(b, o + 30, IsFreeSendKeepConnectCommand);
    PutInt32(b, o + 31, FreeKeepConnectCommand);
    PutInt32(b, o + 35, SendCommandIntervalTime);
    PutInt32(b, o + 39, AcceptWaitTimeout);
    PutInt32(b, o + 43, CommandTimeout);
    PutInt32(b, o + 47, WaitTimeAfterGracefullyClosed);
    PutInt32(b, o + 51, RepeatCountGracefullyClosed);
    PutInt32(b, o + 55, CommandFailRepeatCount);
    PutInt32(b, o + 59, DataConnectRecvSendTimeOut);

    o = SecurityAt;
    PutBool(b, o + 0, IsNoSSL);
    PutBool(b, o + 1, IsAuthSSL);
    PutBool(b, o + 2, IsAbsoluteSSL);
    PutBool(b, o + 3, IsAuthTLS);
    PutByte(b, o + 4, SSLVersion);
    PutBool(b, o + 5, IsEnableModeZ);
    PutBool(b, o + 6, IsDisableModeZ);
    PutBool(b, o + 7, IsAllowPlainFallback);

    o = CharsetAt;
    PutBool(b, o + 0, IsUseLocalCharset);
    PutBool(b, o + 1, IsUseAutoCheckUTF8);
    PutBool(b, o + 2, IsUseUTF8);

    o = AdvancedAt;
    PutBool(b, o + 0, IsAutoReConnectIfQueueHaveCommand);
    PutByte(b, o + 1, UploadRenameRules);
    PutByte(b, o + 2, DownloadRenameRules);
    PutBool(b, o + 3, IsShowAllServerFile);
    PutBool(b, o + 4, SendFEATCommand);
    PutBool(b, o + 5, SendCLNTCommand);
    return b;
}

TSiteOptions TSiteOptions::Decode(const TBytes& b) {
    TSiteOptions s; // sections missing from the blob keep these defaults
    const auto has = [&](size_t at, size_t size) { return b.size() >= at + size; };

    if (has(GeneralAt, GeneralSize)) {
        const size_t o = GeneralAt;
        s.ProxyServerID = GetInt32(b, o + 0);
        s.Note = GetShortString(b, o + 4, NoteMaxBytes);
    }
    if (has(TransferAt, TransferSize)) {
        const size_t o = TransferAt;
        s.IsUploadSpeed = GetBool(b, o + 0);
        s.UploadSpeed = GetInt32(b, o + 1);
        s.IsDownloadSpeed = GetBool(b, o + 5);
        s.DownloadSpeed = GetInt32(b, o + 6);
        s.IsBinaryMode = GetBool(b, o + 10);
        s.IsAsciiMode = GetBool(b, o + 11);
        s.IsPasvMode = GetBool(b, o + 12);
        s.IsPortMode = GetBool(b, o + 13);
        s.IsFileShareAccess = GetBool(b, o + 14);
        s.IsUseSmartTransfer = GetBool(b, o + 15);
        s.IsUseControlChannelIPConnectWhenPasv = GetBool(b, o + 16);
    }
    if (has(ConnectionAt, ConnectionSize)) {
        const size_t o = ConnectionAt;
        s.ControlConnectTimeout = GetInt32(b, o + 0);
        s.ControlConnectRepeatCount = GetInt32(b, o + 4);
        s.ControlConnectRepeatTime = GetInt32(b, o + 8);
        s.DataConnectConnectTimeout = GetInt32(b, o + 12);
        s.DataConnectRepeatCount = GetInt32(b, o + 16);
        s.IsLimitDataPortRange = GetBool(b, o + 20);
        s.DataPortMinValue = GetInt32(b, o + 21);
        s.DataPortMaxValue = GetInt32(b, o + 25);
        s.IsPortModeRandomPort = GetBool(b, o + 29);
        s.IsFreeSendKeepConnectCommand = GetBool(b, o + 30);
        s.FreeKeepConnectCommand = GetInt32(b, o + 31);
        s.SendCommandIntervalTime = GetInt32(b, o + 35);
        s.AcceptWaitTimeout = GetInt32(b, o + 39);
        s.CommandTimeout = GetInt32(b, o + 43);
        s.WaitTimeAfterGracefullyClosed = GetInt32(b, o + 47);
        s.RepeatCountGracefullyClosed = GetInt32(b, o + 51);
        s.CommandFailRepeatCount = GetInt32(b, o + 55);
        s.DataConnectRecvSendTimeOut = GetInt32(b, o + 59);
    }
    if (has(SecurityAt, SecuritySize)) {
        const size_t o = SecurityAt;
        s.IsNoSSL = GetBool(b, o + 0);
        s.IsAuthSSL = GetBool(b, o + 1);
        s.IsAbsoluteSSL = GetBool(b, o + 2);
        s.IsAuthTLS = GetBool(b, o + 3);
        s.SSLVersion = GetByte(b, o + 4);
        s.IsEnableModeZ = GetBool(b, o + 5);
        s.IsDisableModeZ = GetBool(b, o + 6);
        s.IsAllowPlainFallback = GetBool(b, o + 7);
    }
    if (has(CharsetAt, CharsetSize)) {
        const size_t o = CharsetAt;
        s.IsUseLocalCharset = GetBool(b, o + 0);
        s.IsUseAutoCheckUTF8 = GetBool(b, o + 1);
        s.IsUseUTF8 = GetBool(b, o + 2);
    }
    if (has(AdvancedAt, AdvancedSize)) {
        const size_t o = AdvancedAt;
        s.IsAutoReConnectIfQueueHaveCommand = GetBool(b, o + 0);
        s.UploadRenameRules = GetByte(b, o + 1);
        s.DownloadRenameRules = GetByte(b, o + 2);
        s.IsShowAllServerFile = GetBool(b, o + 3);
        s.SendFEATCommand = GetBool(b, o + 4);
        s.SendCLNTCommand = GetBool(b, o + 5);
    }
    return s;
}

void TSiteOptions::ApplyZeroDefaults() {
    if (WaitTimeAfterGracefullyClosed == 0)
        WaitTimeAfterGracefullyClosed = 8;
    if (RepeatCountGracefullyClosed == 0)
        RepeatCountGracefullyClosed = 10;
    if (CommandFailRepeatCount == 0)
        CommandFailRepeatCount = 5;
    if (DataConnectRecvSendTimeOut == 0)
        DataConnectRecvSendTimeOut = 120;
}

} // namespace tarnwick
