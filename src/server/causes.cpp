// The texts of reject and close causes and of business errors, and the client-version registry.

#include "pavlet/platform/encoding.h"
#include "server/internals.h"

using namespace pavlet;

namespace {

// Each case returns a string literal, so the pointer stays valid and the caller frees nothing.
// Cause 0 describes a trusted address, not a refusal; numbers above 5 share the default text.
const char* RejectText(DWORD cause) {
    switch (cause) {
        case 0:
            return PAV_TEXT("IP地址受系统信任");
        case 1:
            return PAV_TEXT("连接数已到达上限");
        case 2:
            return PAV_TEXT("IP地址在黑名单内");
        case 3:
            return PAV_TEXT("同IP地址连接数过多");
        case 4:
            return PAV_TEXT("IP地址已经被封锁");
        case 5:
            return PAV_TEXT("IP地址已经被沉默拒绝");
        default:
            return PAV_TEXT("IP地址因未知原因被拒绝");
    }
}

// The position in the table is the cause number, matching the kCause values: kCausePeerClosed is 7
// and picks the eighth text. Inserting or reordering a line shifts the texts of the causes after
// it.
const char* CloseText(DWORD cause) {
    static const char* const kTexts[] = {
        PAV_TEXT("服务停止,连接强制关闭"),
        PAV_TEXT("内部错误"),
        PAV_TEXT("网络错误"),
        PAV_TEXT("系统错误"),
        PAV_TEXT("事务错误"),
        PAV_TEXT("网络异常"),
        PAV_TEXT("登录失败"),
        PAV_TEXT("客户端主动退出"),
        PAV_TEXT("通讯被关闭的连接被断开"),
        PAV_TEXT("连接被手动断开"),
        PAV_TEXT("请求头非法连接被强制断开"),
        PAV_TEXT("恶意连接被强制断开"),
        PAV_TEXT("客户端异常,连接被强制断开"),
        PAV_TEXT("地址不被信任,连接被强制断开"),
        PAV_TEXT("系统检查到渗透入侵"),
        PAV_TEXT("系统检查到非法会话号"),
        PAV_TEXT("接收缓冲区超过负载"),
        PAV_TEXT("处理缓冲区超过负载"),
        PAV_TEXT("连接事务队列超过负载"),
        PAV_TEXT("分配处理缓冲区失败"),
        PAV_TEXT("分配处理线程失败"),
    };
    // A cause the server never raises still gets a text.
    return cause < sizeof kTexts / sizeof kTexts[0] ? kTexts[cause] : PAV_TEXT("未知原因");
}

// Errors are zero or negative and the table is indexed by their negation, so -3 (kErrUnpack) picks
// kTexts[3]. A new text goes at the end, together with a wider lower bound in the return.
const char* BusinessErrorText(long error) {
    static const char* const kTexts[] = {
        PAV_TEXT("未定义错误"),
        PAV_TEXT("内部错误"),
        PAV_TEXT("连接已经丢失或者已被关闭"),
        PAV_TEXT("数据解包错误"),
        PAV_TEXT("加密方式或者加密类型非法"),
        PAV_TEXT("请求长度非法"),
        PAV_TEXT("请求无应答"),
        PAV_TEXT("应答封包错误"),
        PAV_TEXT("扩展协议头非法"),
        PAV_TEXT("请求结构异常"),
        PAV_TEXT("不支持事务被调用"),
        PAV_TEXT("连接地址已被冻结"),
        PAV_TEXT("密钥交换中发生错误"),
        PAV_TEXT("事务超时未处理"),
        PAV_TEXT("事务缓冲区单元大小不足"),
    };
    return error <= 0 && error >= -14 ? kTexts[-error] : PAV_TEXT("未知错误");
}

// The version in the low word, so that the map's buckets follow the version.
ULONGLONG VersionKey(WORD clientType, DWORD clientVer) {
    // The type is widened before the shift, since shifting a 32-bit value by 32 is undefined. Type
    // 2 with version 5 gives 0x200000005, and two different pairs cannot share a key.
    return ULONGLONG{clientType} << 32 | clientVer;
}

}  // namespace

char* CIOCPSvrModel::FormatRejectCause(DWORD cause, char* buffer, unsigned long size) {
    if (size == 0) return buffer;
    CopyBounded(buffer, size, RejectText(cause));
    return buffer;
}

char* CIOCPSvrModel::FormatCloseCause(DWORD cause, DWORD error, char* buffer, unsigned long size) {
    // The formatter takes an int, and a larger size would turn negative in the cast.
    const int room = static_cast<int>(std::min<unsigned long>(size, 0x7FFFFFFF));
    if (cause == 2 || cause == 3) {
        SafeSprintf(buffer, room, "%s[ERRNO=%d]", CloseText(cause), static_cast<int>(error));
    } else if (cause == 4) {
        // The error passes through the 32-bit LONG to regain its sign even where long has 64 bits:
        // 0xFFFFFFFD becomes -3, not 4294967293.
        SafeSprintf(buffer, room, "%s[ERRNO=%d]", BusinessErrorText(static_cast<long>(static_cast<LONG>(error))),
                    static_cast<int>(error));
    } else {
        // Other causes print their own number, and the error is left out of the text.
        SafeSprintf(buffer, room, "%s[ERRID=%d]", CloseText(cause), static_cast<int>(cause));
    }
    return buffer;
}

void CIOCPSvrModel::RegisterClientVer(unsigned short clientType, unsigned long clientVer) {
    const TAutoLock guard(&m_lockTable);
    const ULONGLONG key = VersionKey(clientType, static_cast<DWORD>(clientVer));
    tagIOCPCLIENTVERINFO info{clientType, static_cast<DWORD>(clientVer), 0, 0};
    // A known pair overwrites info with its stored counts; a new one goes on from the zeros above.
    m_mapVersions.Lookup(key, info);
    ++info.m_dwTotal;
    ++info.m_dwCurrent;
    m_mapVersions.SetAt(key, info);
}

// The total is left alone: two registrations and one removal leave total 2, current 1. An unknown
// pair is ignored, and an entry that falls to 0 stays in the map.
void CIOCPSvrModel::UnregisterClientVer(unsigned short clientType, unsigned long clientVer) {
    const TAutoLock guard(&m_lockTable);
    tagIOCPCLIENTVERINFO info;
    const ULONGLONG key = VersionKey(clientType, static_cast<DWORD>(clientVer));
    if (!m_mapVersions.Lookup(key, info)) return;
    // Current registrations stop at 0.
    if (info.m_dwCurrent > 0) --info.m_dwCurrent;
    m_mapVersions.SetAt(key, info);
}

void CIOCPSvrModel::GetClientVerInfos(TArray<tagIOCPCLIENTVERINFO, const tagIOCPCLIENTVERINFO&>& infos) {
    const TAutoLock guard(&m_lockTable);
    infos.RemoveAll();
    for (POSITION position = m_mapVersions.GetStartPosition(); position;) {
        ULONGLONG key;
        tagIOCPCLIENTVERINFO info;
        // This call also advances position, which becomes null after the last entry and ends the
        // loop.
        m_mapVersions.GetNextAssoc(position, key, info);
        infos.Add(info);
    }
}
