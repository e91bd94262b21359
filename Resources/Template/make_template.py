#!/usr/bin/env python3
"""Builds the built-in activity archive from its readable sources.

Usage: python3 make_template.py <main.xml> <CalculationManager.xml> <targets.tsv> <out.ini>

The archive holds "main.xml" (main.xml with the calculation manager, the forty target columns and the
four profile sets put in place of its marked comments) and one data file per target column, each a
headerless array of 12-byte records: a little-endian 32-bit state (1, a number) and the value as a
little-endian double. Entries are stored in a fixed order with a fixed time stamp and fixed attributes,
so the same sources always give the same bytes.
"""
import csv
import io
import os
import struct
import sys
import uuid
import zipfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from generated_files import write_if_changed  # noqa: E402

PERIOD = 0.05
TARGETS_MARK = "  <!-- targets: generated from targets.tsv -->\n"
PROFILES_MARK = " <!-- profile sets: generated from targets.tsv -->\n"
CALCULATION_MARK = "  <!-- calculation manager: CalculationManager.xml -->\n"
FIXED_TIME = (1980, 1, 1, 0, 0, 0)

# The profile set of each device: its sensor's ID in the hardware element and the targets it plays.
DEVICES = [
    ("{0bc1e843-7a8c-40dd-9144-04e7b61d0c22}", "motion"),   # motion sensor
    ("{c0564608-99d2-4079-aeee-3b33947545f4}", "motion"),   # second-generation motion sensor
    ("{73bd2570-ebf6-4776-a6e5-4465f394e1a1}", "motion"),   # wireless motion sensor
    ("{1b1d19f0-e95f-442b-8022-0be78ee0468d}", "cart"),     # the cart's position sensor
]
# Position, velocity and acceleration measurements of each device, as the hardware element names them.
MEASUREMENTS = {
    "{0bc1e843-7a8c-40dd-9144-04e7b61d0c22}": ("{57c05ca9-802b-4d39-9323-8b9946387ac0}",
                                               "{9ca8c90f-f3f1-4366-8411-497aee7cf8e9}",
                                               "{86d914c1-bd88-475d-a773-65603f625141}"),
    "{c0564608-99d2-4079-aeee-3b33947545f4}": ("{5f92c203-1932-46f4-b6a7-c890cc69aa73}",
                                               "{90ca417c-962e-457c-9c2b-53abb0fa0af6}",
                                               "{1bef55aa-6294-4817-a6cf-7872b8f0bc9c}"),
    "{73bd2570-ebf6-4776-a6e5-4465f394e1a1}": ("{e42287c0-4d81-4914-a6a8-1f554529a383}",
                                               "{86c88aea-c159-4d26-b0b2-187b7f60586c}",
                                               "{87ab2018-ab86-4aaf-a876-dcb699f01b92}"),
    "{1b1d19f0-e95f-442b-8022-0be78ee0468d}": ("{729b195f-4d60-41e2-9181-ec75a4a3b8b7}",
                                               "{a4b035d6-84c2-464b-a532-26dce1622b2c}",
                                               "{207346a7-9221-4534-9f22-9118d9051ea2}"),
}
TIME_BASES = {10: "{33128559-324b-4f2b-a1e8-0ff9876ec1b9}", 5: "{f0b7640a-4980-47a8-9d1d-34c40d3b64d7}"}
KINDS = {"position": (6, 1280, "Position"), "velocity": (13, 2304, "Velocity")}
# Names the data sets and files of the targets after their columns, the same on every run.
SET_NAMESPACE = uuid.UUID("5b0f3e4c-2f53-4d7e-9a51-6f8c2f1d0e77")


class TemplateError(Exception):
    pass


def read_targets(path):
    with open(path, encoding="utf-8", newline="") as f:
        lines = [line for line in f if not line.startswith("#")]
    rows = list(csv.DictReader(lines, delimiter="\t"))
    if len(rows) != 40:
        raise TemplateError(f"{path}: {len(rows)} targets, expected 40")
    for row in rows:
        row["knots"] = [tuple(float(v) for v in knot.split(":")) for knot in row["knots"].split()]
        row["stop"] = int(row["stop"])
        if row["stop"] not in TIME_BASES:
            raise TemplateError(f"{path}: target {row['target']}: no time base of {row['stop']} s")
        times = [t for t, _ in row["knots"]]
        if times != sorted(times) or times[0] != 0 or times[-1] != row["stop"]:
            raise TemplateError(f"{path}: target {row['target']}: knots must run from 0 to the stop time")
    return rows


def sample(knots, stop):
    """The curve every PERIOD seconds from 0 to stop: straight lines between knots, a repeated time a step."""
    count = int(round(stop / PERIOD)) + 1
    values = []
    for i in range(count):
        t = i * PERIOD
        # The last knot at or before t starts the segment, so a step takes its later value at its time.
        k = max(j for j, (kt, _) in enumerate(knots) if kt <= t + 1e-9)
        if k == len(knots) - 1:
            values.append(knots[k][1])
            continue
        (t0, v0), (t1, v1) = knots[k], knots[k + 1]
        values.append(v0 + (v1 - v0) * (t - t0) / (t1 - t0))
    return values


def records(values):
    return b"".join(struct.pack("<Id", 1, value) for value in values)


def target_source(row, number, file_name, count):
    generic, unit, word = KINDS[row["list"]]
    set_id = "{%s}" % uuid.uuid5(SET_NAMESPACE, row["target"])
    return (
        f'  <DataSource DataMeasSourceType="1001" MeasurementIsVirtual="FALSE" '
        f'LongName="{word} {row["number"]}" BaseUnit="{unit}" DefaultUnit="{unit}" NamingConvention="2" '
        f'EUID="{row["target"]}" GenericType="{generic}" Visible="TRUE" ShowUnits="TRUE" DataGroup="2" '
        f'UserDataType2="1" UserBuffStorageType="1" DataSetCreationFollowsRuns="FALSE" '
        f'DataSetDeletionFollowsRuns="FALSE" NewDataSetCopiesPriorDataSet="FALSE">\n'
        f'   <DataSet Name="Set #1" DataSetIndVarType="2" DataSetID="{set_id}" DataGroupNumber="1" '
        f'DataGroup="2" DataSetReadOnly="FALSE" ZeroOffsetValue="0" DataHasBeenDeleted="FALSE">\n'
        f'    <DataSymbol/>\n'
        f'    <DataSegmentElement>\n'
        f'     <DependentStorageElement StorageType="0" FileName="{file_name}" DataCacheDataSize="{count}" '
        f'CacheEpsilon="1e-09" DataOffsetValue="0"/>\n'
        f'     <IndependentStorageElement StorageType="4" CacheDataCount="{count}"/>\n'
        f'    </DataSegmentElement>\n'
        f'   </DataSet>\n'
        f'  </DataSource>\n')


def profile(row):
    kind = KINDS[row["list"]][0]
    return (f'  <Profile ProfileType="{kind}" scaleXMin="{row["xmin"]}" scaleXMax="{row["xmax"]}" '
            f'scaleYMin="{row["ymin"]}" scaleYMax="{row["ymax"]}" startCondition="3" '
            f'stopCondition="{row["stop"]}" UedId="{row["target"]}" TimeId="{TIME_BASES[row["stop"]]}" '
            f'DependentAxisId="{{measurement}}" IconName="{row["icon"]}"/>\n')


def profile_sets(rows):
    out = []
    for sensor, family in DEVICES:
        position, velocity, acceleration = MEASUREMENTS[sensor]
        out.append(f' <ProfileSet ProfileSetId="{sensor}" PositionId="{position}" VelocityId="{velocity}" '
                   f'AccelerationId="{acceleration}">\n')
        for kind, measurement in (("position", position), ("velocity", velocity)):
            for row in rows:
                if row["set"] == family and row["list"] == kind:
                    out.append(profile(row).replace("{measurement}", measurement))
        out.append(" </ProfileSet>\n")
    return "".join(out)


def build(main_path, calculation_path, targets_path):
    with open(main_path, encoding="utf-8") as f:
        main = f.read()
    with open(calculation_path, encoding="utf-8") as f:
        calculation = f.read()
    # The calculation manager's own file carries an XML declaration; inside main.xml it is an element.
    calculation = calculation.split("?>", 1)[1].lstrip("\n") if calculation.startswith("<?xml") else calculation
    calculation = "".join("  " + line if line.strip() else line for line in calculation.splitlines(True))
    rows = read_targets(targets_path)
    files = []
    sources = []
    for number, row in enumerate(rows, start=1):
        values = sample(row["knots"], row["stop"])
        digits = uuid.uuid5(SET_NAMESPACE, row["target"]).hex[:8]
        file_name = f"data/Z_{digits}_{number}.tmp"
        files.append((file_name, records(values)))
        sources.append(target_source(row, number, file_name, len(values)))
    for mark in (TARGETS_MARK, PROFILES_MARK, CALCULATION_MARK):
        if main.count(mark) != 1:
            raise TemplateError(f"{main_path}: the comment {mark.strip()} must appear once")
    main = main.replace(TARGETS_MARK, "".join(sources))
    main = main.replace(PROFILES_MARK, profile_sets(rows))
    main = main.replace(CALCULATION_MARK, calculation)
    return main.encode("utf-8"), files


def pack(main, files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in [("main.xml", main)] + files:
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            archive.writestr(info, data, compresslevel=9)
    return buffer.getvalue()


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        main_bytes, files = build(argv[1], argv[2], argv[3])
    except (OSError, ValueError, KeyError, TemplateError) as e:
        print(f"make_template.py: {e}", file=sys.stderr)
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(argv[4])), exist_ok=True)
    write_if_changed(argv[4], pack(main_bytes, files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
