#pragma once
// The editor windows as the program makes them, each once per process, on a host whose port
// records what is sent: for the targets that read files and device replies into an editor.
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/jq8/jq8_cfg.h"
#include "editors/tests/fake_host.h"

#include <cstdint>
#include <vector>

namespace kxfuzz {

// A port that is always there and keeps what goes out.
class RecordingLink : public devlink::SerialLink {
public:
    std::string PortName() const override { return name; }
    bool Connected() const override { return connected; }
    void OpenAt(const std::string& n) override {
        name = n;
        connected = true;
    }
    void Close() override { connected = false; }
    void TransmitChar(uint8_t b) override { sent.push_back(b); }
    void Write(const uint8_t* data, int count) override {
        sent.insert(sent.end(), data, data + count);
    }
    std::string ReadStr(int) override { return {}; }

    std::string name;
    bool connected = false;
    std::vector<uint8_t> sent;
};

class EditorHost : public testing_editors::FakeHost {
public:
    EditorHost();
    devlink::DeviceSession& Session() override { return recorded; }
    RecordingLink* link;
    devlink::DeviceSession recorded;
};

EditorHost& EditorsHost();
editors::hx2::THX13_cfg& Hx2Editor();
editors::hx3::THX3_cfg& Hx3Editor();
editors::jq8::TJQ8_cfg& Jq8Editor();

} // namespace kxfuzz
