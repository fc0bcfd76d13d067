#pragma once
// What the backup folder gives the data service, which does part of its
// work. Code outside this folder includes three of its headers only: this
// one, backup_service.h (the backups and restores the screens ask for, the
// cloud backup, and the restore's progress) and backup_activity.h (the busy
// guard of backup work); everything else here is reached through them.
// The data service copies the shop's file on its worker and has the copy
// checked (backup::WorkerBackups, backup::Result, backup::Check), and at
// start settles what a killed export or restore left
// (settleExportLeftovers, settleRestoreLeftovers). The work folders
// themselves stay inside the folder: every includer of the data service's
// header sees none of them.
#include "services/backup/leftovers.h"
#include "services/backup/worker_backups.h"
