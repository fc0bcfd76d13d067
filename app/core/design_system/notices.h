#pragma once
// The notices C++ raises, one function per kind. Each kind has its standard
// title, used when only a message is given; the overload with a title is for
// a notice whose title is the screen's own text. The kinds take their
// colours from the theme (AppSnackbar::Kind); `options` are AppSnackbar's
// (position, margin, duration, icon). Every function returns the notice's
// handle.
//
//   function      kind          icon           standard title
//   info          Info          -              تنبيه
//   success       Success       check_circle   نجاح
//   error         Error         error_outline  خطأ
//   failure       Error         -              خطأ
//   errorText     ErrorText     -              خطأ
//   refusal       Refusal       error          تنبيه
//   warning       Warning       -              تنبيه
//   alert         Alert         -              تنبيه
//   errorTint     ErrorTint     -              خطأ
//   warningTint   WarningTint   -              تنبيه
//   successTint   SuccessTint   -              نجاح
//
// An icon given in `options` wins over the kind's.
#include "core/design_system/app_snackbar.h"

#include <QString>
#include <QVariantMap>

namespace mervato::notices {

inline const QString kErrorTitle = QStringLiteral("خطأ");
inline const QString kWarningTitle = QStringLiteral("تنبيه");
inline const QString kSuccessTitle = QStringLiteral("نجاح");

// A notice of `kind` with its colours, and no icon unless `options` give one
// (a refusal takes the error icon).
int show(AppSnackbar::Kind kind, const QString& title, const QString& message, const QVariantMap& options = {});

int info(const QString& message);
int info(const QString& title, const QString& message, const QVariantMap& options = {});

int success(const QString& message);
int success(const QString& title, const QString& message, const QVariantMap& options = {});

int error(const QString& message);
int error(const QString& title, const QString& message, const QVariantMap& options = {});

int failure(const QString& message);
int failure(const QString& title, const QString& message, const QVariantMap& options = {});

int errorText(const QString& message);
int errorText(const QString& title, const QString& message, const QVariantMap& options = {});

int refusal(const QString& message);
int refusal(const QString& title, const QString& message, const QVariantMap& options = {});

int warning(const QString& message);
int warning(const QString& title, const QString& message, const QVariantMap& options = {});

int alert(const QString& message);
int alert(const QString& title, const QString& message, const QVariantMap& options = {});

int errorTint(const QString& message);
int errorTint(const QString& title, const QString& message, const QVariantMap& options = {});

int warningTint(const QString& message);
int warningTint(const QString& title, const QString& message, const QVariantMap& options = {});

int successTint(const QString& message);
int successTint(const QString& title, const QString& message, const QVariantMap& options = {});

} // namespace mervato::notices
