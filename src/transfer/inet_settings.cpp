// The downloader's settings, error texts and hooks.

#include "pavlet/client/peer.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/transfer/inet_socket.h"
#include "platform/bounded_text.h"

int CInetSocket::InetSetPartialNum(long ranges) {
    // Ranges without a slot would never be fetched, and the job record holds at most 100.
    m_nPartialNum = ranges < 1 ? 1 : ranges > m_nSlotCount ? m_nSlotCount : ranges;
    return 1;
}

int CInetSocket::InetSetProxy(unsigned int type, const char* host, unsigned short port, int authenticate,
                              const char* user, const char* password) {
    m_nProxyType = type;
    pavlet::CopyBounded(m_szProxyHost, sizeof m_szProxyHost, host);
    m_nProxyPort = port;
    m_bProxyAuth = authenticate;
    pavlet::CopyBounded(m_szProxyUser, sizeof m_szProxyUser, user);
    pavlet::CopyBounded(m_szProxyPassword, sizeof m_szProxyPassword, password);
    return 1;
}

int CInetSocket::InetSetTimeout(long connectMs, long otherMs) {
    m_nConnectTimeout = connectMs;
    m_nOtherTimeout = otherMs;
    return 1;
}

int CInetSocket::InetSetUserAgent(const char* agent) {
    pavlet::CopyBounded(m_szUserAgent, sizeof m_szUserAgent, agent && *agent ? agent : kDefaultUserAgent);
    return 1;
}

char* CInetSocket::GetInetErrorStr(long kind, ULONG code, char* buffer, int size) {
    static const char* const kTexts[] = {
        PAV_TEXT("下载成功完成。"),
        PAV_TEXT("用户取消了文件下载。"),
        PAV_TEXT("本地文件和远程文件一致,下载被忽略。"),
        PAV_TEXT("打开缓存文件失败。"),
        PAV_TEXT("磁盘空间不足。"),
        PAV_TEXT("文件句柄失效。"),
        PAV_TEXT("远程文件已经被更改。"),
        PAV_TEXT("重试次数已经达到最大重试次数。"),
        PAV_TEXT("链接已经被转向到其他站点。"),
        PAV_TEXT("HTTP服务器不支持断点续传。"),
        PAV_TEXT("非法INET错误号。"),
        PAV_TEXT("发送HTTP请求失败。"),
        PAV_TEXT("HTTP服务器应答错误。"),
        PAV_TEXT("HTTP服务器错误。"),
        PAV_TEXT("HTTP客户端错误。"),
    };
    if (!buffer || size < 1) return buffer;
    // The engine's and the system's pairs have the client's texts.
    if (kind != kInetErrorKind)
        return CVoraPeer::FormatErrorStr(static_cast<enumSKEPERRKIND>(kind), code, buffer, static_cast<ULONG>(size));
    const char* text = code < sizeof kTexts / sizeof kTexts[0] ? kTexts[code] : PAV_TEXT("其他INET模块错误。");
    SafeSprintf(buffer, size, "%s", text);
    return buffer;
}

int CInetSocket::OnConfirmOverwrite(const char*, int) {
    return 1;
}
void CInetSocket::OnInetStatusChanged(long, const char*) {}
void CInetSocket::OnPartialStepping(long, DWORD, DWORD) {}
void CInetSocket::OnInetDownloadCompleted(long, ULONG) {}
