// The tracker clients' connection in the send dialog: the bar's position for each step, and a
// request with progress shown in the dialog, ending at the disconnected text.
#include "faultlog/core/dispatch.h"
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/options.h"
#include "faultlog/core/request_dialogs.h"
#include "faultlog/editor-build/connection_status.h"
#include "faultlog/editor-build/tests/http_peer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace connection_status_test {

using namespace faultlog;
using http_peer::THttpPeer;
using http_peer::TRequest;

// Checks the pure calculation, without a dialog or a connection: a step, a percentage within it
// and the bar's current position give the new position.
TEST(ConnectionStatus, StepsMoveTheBar) {
    struct Case {
        uint8_t Step;
        int Percent, Current, Expected;
    };
    // Step 0 goes to 5 even from 80, so a new connection moves the bar back. Step 6 spreads its
    // percentage over the range from 35 to 100: at 50 that is 35 + 65 * 0.5 = 67.5, expected as
    // 68. Steps 7 and 9 end at 100.
    const Case cases[] = {
        {0, 0, 80, 5},   {1, 0, 5, 10},     {5, 0, 30, 35},  {6, 0, 35, 35},
        {6, 50, 40, 68}, {6, 100, 90, 100}, {7, 0, 60, 100}, {9, 0, 100, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(THTTPConnection::ProgressOf(c.Step, c.Percent, c.Current), c.Expected)
            << int(c.Step) << " " << c.Percent;
}

TEST(ConnectionStatus, RequestShowsItsStepsInTheSendDialog) {
    // A local peer gives every request the same answer; the address below takes its port from the
    // peer, so none is fixed.
    THttpPeer peer([](const TRequest&, int) { return THttpPeer::Answer("200 OK", "ok"); });
    const std::string address = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/";
    TMishapModuleOptionsEx options("");
    options.SendFlags = sndShowProgress;
    options.WebUploadKind = 4;

    // Without the dialog nothing moves.
    SendProgressState().LastPosition = 42;
    { THTTPConnection c(options, address, ""); }
    EXPECT_EQ(SendProgressState().LastPosition, 42);

    TMishapExceptionRecord record;
    record.ModuleOptions = &options;
    TDialogSession session = CurrentDialogSession();
    // The session holds pointers to these locals, so the dialog has to be closed before they go
    // out of scope.
    session.Options = &options;
    session.Record = &record;
    StartSendProgress(session, true);
    ASSERT_NE(SendProgressDialog(), nullptr);
    SetSendProgressPosition(90); // an earlier channel's position: a new connection starts again
    {
        THTTPConnection c(options, address, "");
        EXPECT_EQ(SendProgressState().LastPosition, 10);
        c.PrepareRequest("login.php", rkUrlEncodedPost);
        c.AddFormField("username", "ann");
        THTTPResponse response;
        ASSERT_TRUE(c.PerformRequest(response, true)) << response.ErrorText;
        // Read while the connection still exists: the finished request alone brings the bar to
        // 100.
        EXPECT_EQ(SendProgressState().LastPosition, 100);
    }
    // The connection is gone by now. Pending events are handled first, so that the bar and the
    // label show the last state.
    QCoreApplication::processEvents();
    EXPECT_EQ(SendProgressDialog()->Bar()->value(), 100);
    EXPECT_EQ(SendProgressDialog()->Status()->text().toStdString(),
              options.GetCustomizedTexts(122));
    CloseSendProgress();
    QCoreApplication::processEvents();
    // Preparing the request and adding a field send nothing by themselves; only PerformRequest
    // reaches the peer.
    EXPECT_EQ(peer.Requests().size(), 1u);
}

} // namespace connection_status_test
