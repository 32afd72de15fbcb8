#pragma once

// CFTPSocket moves one file to or from an FTP server over a control connection and a data connection, both TSocket
// objects. Connect opens the control connection and logs in; Get and Put then run a fixed sequence of commands,
// passive when the server offers it, else active. One transfer runs at a time; every call blocks the caller's thread,
// each wait bounded by the sockets' time-out.

#include <string>

#include "pavlet/transfer/async_socket.h"
#include "pavlet/transfer/inet_socket.h"

class PAVLET_API CFTPSocket : public CInetSocket {
public:
    static constexpr int kReplySize = 8192;

    CFTPSocket();
    ~CFTPSocket() override;

    // Also hands the proxy to both sockets. The first virtual operation after the downloader's own.
    virtual int InetSetProxy(unsigned int type, const char* host, unsigned short port, int authenticate,
                             const char* user, const char* password);
    // 1 binary, else text.
    int SetConnectType(long type);
    // The bound of every wait on the server, in milliseconds.
    void SetTimeout(DWORD milliseconds);
    // Takes [ftp://][user:password@]host[:port], opens the control connection and logs in (anonymous without a
    // user): 1 when the server took the login.
    int Connect(const char* server);
    // Quits and closes both connections. Result 1.
    int Close();
    // Sends the command and reads its whole reply (which may span lines): 1 when all was sent and the reply's first
    // digit is one the command expects. A reply that did not come in time may still come: on the control connection
    // it is read and dropped before the next command is sent, and when it does not come then either the connection
    // is out of step for good and every command fails with a "421" reply text that says so, until Connect.
    int InvokeCmd(const char* command, char* reply, int size, TSocket* socket);
    // Fetches the server's file into the local one, from the offset on. 1 once the server has confirmed the end of
    // the transfer and every byte is written; in binary mode also the local file must then end where the size the
    // server gave says. An existing local file is refused unless overwrite is set, and so is an offset past the end
    // of the server's file or of the local one.
    int Get(const char* serverPath, const char* localPath, int overwrite, long offset);
    // As above, from the size of the existing local file.
    int Get(const char* serverPath, const char* localPath, int overwrite);
    // Sends the local file from the offset on. Offset 0 replaces the server's file, which needs overwrite set; when
    // the server does not tell the size, a listing of the name tells whether the file exists, and when that cannot be
    // learnt either the upload is refused. In binary mode the server's size afterwards must be the local one.
    int Put(const char* serverPath, const char* localPath, int overwrite, long offset);
    // As above, resuming from the size of the server's file; a server file longer than the local one is refused.
    int Put(const char* serverPath, const char* localPath, int overwrite);

    // The socket's local address as "%d,%d,%d,%d" and its port as "%d,%d"; empty when unknown. 256-byte buffers.
    static void MakeFtpHostIpString(TSocket* socket, char* buffer);
    static void MakeFtpHostPort(TSocket* socket, char* buffer);

protected:
    // Reads one whole reply into the buffer: 1, or 0 when the connection ended or the time ran out first.
    int ReadReply(TSocket* socket, char* reply, int size);
    // Sets up the data connection, passive first: 1 when ready.
    int OpenDataConnection(char* reply);
    // Runs a command through the control socket; on refusal clears the busy flag.
    int Command(char* reply, const char* format, const char* argument);
    int BeginTransfer(char* reply);
    // The transfer's final reply, once the data connection has ended.
    int FinishTransfer(const char* firstReply, char* reply);
    int ReceiveInto(const char* localPath, long offset, unsigned long long* received);
    // Reads the replies still owed from an earlier time-out; false, with the reason in the reply, when they do not
    // come.
    int CatchUp(char* reply, int size);
    // 1 the server has the file, 0 it has not, -1 it cannot be told. Uses the data connection BeginTransfer made.
    int ServerFileExists(const char* serverPath, char* reply);
    // The names a listing of the argument gives, each on a line; 0 when the listing was refused or cut short.
    int ListNames(const char* argument, std::string* names, char* reply);
    // The server's size of the file from a SIZE command, or -1.
    long ServerSize(const char* serverPath, char* reply);
    int SendFrom(const char* localPath, long offset);
    int EndTransfer(int result);
    int AbandonTransfer(const char* firstReply);
    // The address the data connections go to: the control connection's peer, or the host given to the proxy.
    void ControlPeer(char* host, int size);

    long m_nConnectType = 1;
    char m_szPasvAddr[256] = {};
    unsigned short m_nDataPort = 20;
    volatile long m_bBusy = 0;
    int m_bPassive = 0;
    char m_szControlHost[256] = {};  // the host that Connect was given, which the data connections go to as well
    int m_nMissedReplies = 0;        // replies owed by commands whose reply did not come in time
    bool m_bOutOfStep = false;       // the owed replies did not come either: nothing can be told apart any more
    TSocket m_sockControl;
    TSocket m_sockData;
};
