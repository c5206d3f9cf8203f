"""Reads the machine-readable outputs of lorvex-check back as a tool would.

    check_output_shape.py sarif LOG [FOLDER]   the log has the members and types that SARIF
                                              2.1.0 requires; with FOLDER, every result's fix
                                              is applied to the files below it
    check_output_shape.py json STREAM [HEX]    every line is one JSON object with a kind; with
                                              HEX, some record names the file of those bytes

Exits 0 when all holds, 1 with the reason otherwise."""

import base64
import json
import os
import sys
from urllib.parse import unquote_to_bytes

LEVELS = {"none", "note", "warning", "error"}


class Bad(Exception):
    pass


def need(condition, what):
    if not condition:
        raise Bad(what)


def text_of(value, where):
    need(isinstance(value, dict) and isinstance(value.get("text"), str),
         where + ": a message object with text")


def check_uri(uri, where):
    need(isinstance(uri, str) and uri, where + ": a uri")
    need(all(0x21 <= ord(c) < 0x7F for c in uri), where + ": a uri of printable ASCII: " + uri)


def check_region(region, where):
    need(isinstance(region, dict), where + ": a region object")
    for key in ("startLine", "startColumn"):
        if key in region:
            need(isinstance(region[key], int) and region[key] >= 1, where + ": " + key + " >= 1")
    for key in ("byteOffset", "byteLength"):
        if key in region:
            need(isinstance(region[key], int) and region[key] >= 0, where + ": " + key + " >= 0")
    need("startLine" in region or "byteOffset" in region, where + ": a text or binary region")


def check_physical(location, where):
    need(isinstance(location, dict), where + ": a physicalLocation")
    artifact = location.get("artifactLocation")
    need(isinstance(artifact, dict), where + ": an artifactLocation")
    check_uri(artifact.get("uri"), where)
    if "region" in location:
        check_region(location["region"], where)


def check_sarif(log):
    need(log.get("version") == "2.1.0", "version 2.1.0")
    need(isinstance(log.get("runs"), list) and log["runs"], "a runs array")
    for run in log["runs"]:
        driver = run.get("tool", {}).get("driver")
        need(isinstance(driver, dict) and isinstance(driver.get("name"), str), "tool.driver.name")
        rules = driver.get("rules", [])
        ids = [rule.get("id") for rule in rules]
        need(all(isinstance(i, str) and i for i in ids), "every rule has an id")
        need(len(set(ids)) == len(ids), "rule ids differ")
        for rule in rules:
            text_of(rule.get("shortDescription"), "rule " + rule["id"] + " shortDescription")
            text_of(rule.get("help"), "rule " + rule["id"] + " help")
        for base in run.get("originalUriBaseIds", {}).values():
            need(base.get("uri", "").endswith("/"), "a base uri ends with /")
        for invocation in run.get("invocations", []):
            need(isinstance(invocation.get("executionSuccessful"), bool), "executionSuccessful")
            for notification in invocation.get("toolExecutionNotifications", []):
                text_of(notification.get("message"), "notification")
        need(isinstance(run.get("results"), list), "a results array")
        for n, result in enumerate(run["results"]):
            where = "result %d" % n
            text_of(result.get("message"), where)
            need(result.get("ruleId") in ids, where + ": a ruleId of a rule")
            if "ruleIndex" in result:
                need(ids[result["ruleIndex"]] == result["ruleId"], where + ": ruleIndex")
            need(result.get("level") in LEVELS, where + ": a level")
            for location in result.get("locations", []):
                check_physical(location.get("physicalLocation"), where)
            for related in result.get("relatedLocations", []):
                check_physical(related.get("physicalLocation"), where + " related")
                text_of(related.get("message"), where + " related")
            for fix in result.get("fixes", []):
                changes = fix.get("artifactChanges")
                need(isinstance(changes, list) and changes, where + ": artifactChanges")
                for change in changes:
                    check_uri(change.get("artifactLocation", {}).get("uri"), where)
                    replacements = change.get("replacements")
                    need(isinstance(replacements, list) and replacements, where + ": replacements")
                    for replacement in replacements:
                        check_region(replacement.get("deletedRegion"), where + " deletedRegion")
                        content = replacement.get("insertedContent", {"text": ""})
                        need("text" in content or "binary" in content, where + ": content")


def apply_fixes(log, folder):
    """Applies every result's fix to the files below folder, as an editor would."""
    changes = {}
    for result in log["runs"][0]["results"]:
        for fix in result.get("fixes", []):
            for change in fix["artifactChanges"]:
                path = os.path.join(folder, unquote_to_bytes(change["artifactLocation"]["uri"])
                                    .decode("utf-8", "surrogateescape"))
                for replacement in change["replacements"]:
                    region = replacement["deletedRegion"]
                    content = replacement.get("insertedContent", {"text": ""})
                    if "binary" in content:
                        inserted = base64.b64decode(content["binary"])
                    else:
                        inserted = content["text"].encode("ascii")
                    changes.setdefault(path, []).append(
                        (region["byteOffset"], region["byteLength"], inserted))
    for path, edits in changes.items():
        with open(path, "rb") as source:
            data = source.read()
        # From the end, so that the offsets before stay right; at one place insertions last
        # applied go first.
        for offset, length, inserted in sorted(edits, key=lambda e: (e[0], e[1]), reverse=True):
            data = data[:offset] + inserted + data[offset + length:]
        with open(path, "wb") as target:
            target.write(data)


def check_json(stream, path_hex):
    files = []
    for number, line in enumerate(stream.decode("utf-8").splitlines(), 1):
        try:
            record = json.loads(line)
        except ValueError as error:
            raise Bad("line %d is not JSON (%s): %s" % (number, error, line))
        need(isinstance(record, dict) and isinstance(record.get("kind"), str),
             "line %d: an object with a kind" % number)
        if "file" in record:
            files.append(record["file"].encode("utf-8", "surrogateescape"))
    if path_hex is not None:
        wanted = bytes.fromhex(path_hex)
        need(wanted in files, "no record names %r; named: %r" % (wanted, files))


def main():
    mode, name = sys.argv[1], sys.argv[2]
    with open(name, "rb") as source:
        data = source.read()
    try:
        if mode == "sarif":
            log = json.loads(data.decode("utf-8"))
            check_sarif(log)
            if len(sys.argv) > 3:
                apply_fixes(log, sys.argv[3])
        else:
            check_json(data, sys.argv[3] if len(sys.argv) > 3 else None)
    except Bad as reason:
        print("lorvex-check output: " + str(reason))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
