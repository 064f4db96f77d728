// morv::MORVCom: the host's connection to the messaging server ("MORVClient.MORVConnect.2").
// Constructing one connects at once: COM is initialised on the calling thread, the server is
// created in-process, this object subscribes to the server's events as its own sink and
// registers the host's three texts. The host derives its own class and overrides the event
// operations; the events arrive on the thread on which the server delivers them.
//
// Texts on the host's side are UTF-8. Nothing is reported to the caller except the send
// operations' results; what goes wrong while connecting is written to standard output.
#pragma once

#include "Platform/Win32/Win32.h"

#include "CSink.h"
#include "IMessagingServer.h"
#include "ZelkClientExport.h"

#include <string>

namespace morv {

class ZELKCLIENT_API MORVCom : public CSink {
public:
    MORVCom(const std::string& text1, const std::string& text2, const std::string& text3);
    // Shares the source's server and connection point without subscribing: events keep going to
    // the source, and the copy never ends the source's subscription.
    MORVCom(const MORVCom& other);
    // Ends this object's own subscription, if it has one, and releases the server.
    ~MORVCom() override;
    // Ends this object's own subscription first, unless other is a copy that holds that same
    // subscription, then shares other's server and connection point as a copy does.
    MORVCom& operator=(const MORVCom& other);

    void Start();
    // Stops the server and disconnects for good: afterwards the sends return false.
    void Stop();

    // True when the server accepted the message; false when not connected or when a text could
    // not be allocated (the server is then not called).
    bool SendMsgByClient(const std::string& a, const std::string& b);
    bool SendMsgByUser(const std::string& a, const std::string& b);
    bool SendNetMsgByUser(const std::string& a, const std::string& b);

    // The events; these do nothing.
    void OnRecvServerMsg(const std::string& text) override;
    void OnRecvUserMsg(const std::string& text1, const std::string& text2) override;
    void OnRecvLocalMsg(const std::string& text1, const std::string& text2, const std::string& text3) override;
    void StatusChanged(int status) override;

private:
    void InitCom();
    void ReleaseCom();
    // Unadvise, by the object that subscribed only.
    void EndSubscription();

    std::string m_text1;
    std::string m_text3;
    std::string m_text2;
    DWORD m_cookie = 0;
    zelk::ComPtr<IMessagingServer> m_pServer;
    zelk::ComPtr<IConnectionPoint> m_pConnectionPoint;
    // True while the server calls this object: set by a successful Advise, never copied.
    bool m_subscribed = false;
};

}  // namespace morv
