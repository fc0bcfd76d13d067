# How long a fresh clone takes to build (CI builds one on two cores without
# a compiler cache). Three settings, each of which can be turned off:
#
#   MERVATO_DEBUG_INFO  "lines" (the default): line tables only, so every
#                       stack, sanitizer report and crash trace still names
#                       the file and line of each frame (inlined ones too),
#                       while the compiler writes a fraction of the debug
#                       info; "full" adds variables and types for stepping
#                       through the code in a debugger.
#   MERVATO_PCH         precompiled headers: the Qt, QCoro, SQLiteCpp and
#                       standard headers nearly every file includes are
#                       parsed once for the library's layers and once for
#                       the tests, instead of once per file. Turn it off to
#                       check that each file includes what it uses.
#   lld                 links the library and the hundred-odd test
#                       programs when the machine has it.

set(MERVATO_DEBUG_INFO "lines" CACHE STRING
  "Debug info of RelWithDebInfo builds: lines (file and line of every frame) or full (also variables and types)")
set_property(CACHE MERVATO_DEBUG_INFO PROPERTY STRINGS lines full)
if(MERVATO_DEBUG_INFO STREQUAL "lines")
  foreach(_lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-gline-tables-only\\2"
      CMAKE_${_lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${_lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
elseif(NOT MERVATO_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "MERVATO_DEBUG_INFO must be lines or full, not ${MERVATO_DEBUG_INFO}")
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" MERVATO_HAVE_LLD)
if(MERVATO_HAVE_LLD)
  add_link_options("-fuse-ld=lld")
endif()

option(MERVATO_PCH "Precompile the library headers most files include" ON)
if(MERVATO_PCH)
  # Without the headers' times inside, a precompiled header compiled again
  # from the same headers is the same file, and ccache can reuse what was
  # compiled with it.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# What nearly every file of the app includes, precompiled once.
set(MERVATO_PCH_HEADERS
  <algorithm> <cmath> <functional> <memory> <optional> <stdexcept> <utility> <vector>
  <QObject> <QString> <QStringList> <QList> <QHash> <QSet> <QVariant> <QVariantMap> <QVariantList>
  <QDateTime> <QDate> <QPointer> <QDebug> <QFile> <QFileInfo> <QDir> <QTimer> <QLocale> <QUrl>
  <QJsonDocument> <QJsonArray> <QJsonObject> <QRegularExpression> <QFuture> <QPromise>
  <QAbstractListModel> <QColor> <QImage> <QPainter>
  <QQmlEngine> <QQmlContext> <QQmlComponent> <QJSEngine> <QJSValue> <QQuickItem>
  # what the code the QML compiler writes for each screen includes
  <QtQml/qqmlprivate.h>
  <QCoro/QCoroTask> <QCoro/QCoroFuture> <QCoro/QCoroSignal>
  <SQLiteCpp/SQLiteCpp.h>)
# The tests add the test library, the window types they drive and the
# library's headers two thirds of them include (the data service with its
# operations and rows, the registry, the settings, the key-value store, the
# platform, the notices): parsed once, each test compiles in about seven
# eighths of the time.
set(MERVATO_TEST_PCH_HEADERS ${MERVATO_PCH_HEADERS} <QtTest> <QSignalSpy> <QQuickWindow>
  [["services/database/database_service.h"]] [["services/settings/settings_service.h"]] [["data/models.h"]]
  [["core/registry/service_registry.h"]] [["core/design_system/app_snackbar.h"]]
  [["platform/key_value_store.h"]] [["platform/platform.h"]])

# Gives `target` the precompiled headers `headers`, or, with REUSE_FROM,
# those of another target built with the same options.
function(mervato_precompile target)
  if(MERVATO_PCH)
    target_precompile_headers(${target} ${ARGN})
  endif()
endfunction()
