// The host's own class derived from morv::MORVCom: it shows each of the four events it receives,
// under the id its script gave it.
#pragma once

#include "MORVCom.h"
#include "Output.h"

#include <json/json.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace zelk::host {

class HostMessenger : public morv::MORVCom {
public:
    HostMessenger(Output& output, std::string id, const std::string& text1, const std::string& text2,
                  const std::string& text3)
        : MORVCom(text1, text2, text3), m_output(output), m_id(std::move(id))
    {
    }
    HostMessenger(const HostMessenger& other, std::string id) : MORVCom(other), m_output(other.m_output), m_id(std::move(id)) {}
    void AssignFrom(const HostMessenger& other) { MORVCom::operator=(other); }

    // Events arrive through the sink's COM call, which must not raise: a failure is noted.
    void OnRecvServerMsg(const std::string& text) override
    {
        m_output.Guard([&] { m_output.Received("OnRecvServerMsg", m_id, TextArgs({text})); });
    }
    void OnRecvUserMsg(const std::string& text1, const std::string& text2) override
    {
        m_output.Guard([&] { m_output.Received("OnRecvUserMsg", m_id, TextArgs({text1, text2})); });
    }
    void OnRecvLocalMsg(const std::string& text1, const std::string& text2, const std::string& text3) override
    {
        m_output.Guard([&] { m_output.Received("OnRecvLocalMsg", m_id, TextArgs({text1, text2, text3})); });
    }
    void StatusChanged(int status) override
    {
        m_output.Guard([&] {
            Json::Value args(Json::arrayValue);
            args.append(status);
            m_output.Received("StatusChanged", m_id, args);
        });
    }

private:
    static Json::Value TextArgs(std::initializer_list<std::string> texts)
    {
        Json::Value args(Json::arrayValue);
        for (const std::string& text : texts) args.append(text);
        return args;
    }

    Output& m_output;
    std::string m_id;
};

}  // namespace zelk::host
