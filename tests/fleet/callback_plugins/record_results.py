"""An Ansible callback for the fleet tests: every task result of every
host, one JSON line each, appended to the file $CNFCONV_FLEET_RESULTS."""

import json
import os

from ansible.plugins.callback import CallbackBase

DOCUMENTATION = """
name: record_results
type: aggregate
short_description: every task result of every host, as JSON lines
description:
  - Appends one JSON object per task and host to the file named by the
    environment variable CNFCONV_FLEET_RESULTS.
"""


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "record_results"
    CALLBACK_NEEDS_ENABLED = True

    def _record(self, result, status):
        line = {"host": result._host.get_name(), "task": result._task.get_name(),
                "status": status, "result": result._result}
        with open(os.environ["CNFCONV_FLEET_RESULTS"], "a", encoding="utf-8") as out:
            out.write(json.dumps(line, default=str) + "\n")

    def v2_runner_on_ok(self, result):
        self._record(result, "changed" if result._result.get("changed") else "ok")

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, "failed")

    def v2_runner_on_skipped(self, result):
        self._record(result, "skipped")

    def v2_runner_on_unreachable(self, result):
        self._record(result, "unreachable")
