// The GUI tests run inside a real wxApp: the tests start from the event loop
// and every wx assertion fails the running test instead of popping a dialog.
#include <wx/app.h>
#include <wx/log.h>

#include <gtest/gtest.h>

#include "KivTestSupport.h"

namespace
{
void FailOnAssert(const wxString& file, int line, const wxString& func,
                  const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion in " << func << ": " << cond << " " << msg;
}
}

class KivTestApp : public wxApp
{
public:
    bool OnInit() override
    {
        // Errors the library logs go to stderr; a modal log window would hang.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxSetAssertHandler(FailOnAssert);
        SetExitOnFrameDelete(false);
        return true;
    }

    int OnRun() override
    {
        CallAfter([this] {
            m_result = RUN_ALL_TESTS();
            KivRemoveTempDirs();
            ExitMainLoop();
        });
        wxApp::OnRun();
        return m_result;
    }

private:
    int m_result = 1;
};

wxIMPLEMENT_APP_NO_MAIN(KivTestApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return wxEntry(argc, argv);
}
