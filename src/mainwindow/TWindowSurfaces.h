#pragma once
// The widgets of the main window as its features see them: one small interface per feature,
// implemented by the Qt adapters in ui/ and by the tests' fakes. A new feature brings its own
// interface and adds it here.
#include "mainwindow/TWindowMessages.h"
#include "mainwindow/connection/TConnectionSurface.h"
#include "mainwindow/log/TLogSurface.h"
#include "mainwindow/queue/TQueueSurface.h"
#include "mainwindow/remote/TRemoteLabels.h"
#include "mainwindow/remote/TRemoteSurface.h"
#include "mainwindow/transfer/TTransferSurface.h"

namespace tarnwick {

struct TWindowSurfaces {
    TLogSurface& Log;
    TTransferSurface& Transfer;
    TRemoteSurface& Remote;
    TRemoteLabels& Labels;
    TConnectionSurface& Connection;
    TQueueSurface& Queue;
    TWindowMessages& Messages;
};

} // namespace tarnwick
