#!/usr/bin/env python3
"""Writes the logic files the player and link-interface tests run, with what they expect.

usage: make_test_logic.py [folder]   (default: Jam beside this script)

  logic.jam      PROGRAM and VERIFY of the test TAP's store (IDCODE check, erase, program, read back)
  logic.words    the 32-bit words the store holds after PROGRAM, one hexadecimal word a line
  language.jam   one action per language feature; each exits with the code its name ends in
  TethraProgrammer.hex, Tethra1.hex   small RAM images of the link interface's controller

The store's words come from a seeded generator here, independently of the player under test. The
output is committed; run again after changing a case.
"""
import os
import random
import sys

WORDS = 256
IDCODE = 0x0A1B3C5D
IDMASK = 0x0FFFFFFF


def hex_record(address, record_type, data=b""):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, record_type]) + data
    return ":" + body.hex().upper() + "%02X" % (-sum(body) & 0xFF) + "\n"


def hex_image(data):
    lines = [hex_record(a, 0, data[a:a + 16]) for a in range(0, len(data), 16)]
    return "".join(lines) + hex_record(0, 1)


def logic(words):
    # Element 0 of a Boolean array is the last digit's lowest bit: word 0 comes last.
    image = "".join("%08X" % w for w in reversed(words))
    return f"""NOTE "CREATOR" "make_test_logic.py";
NOTE "DEVICE" "test logic of {WORDS} words";
ACTION PROGRAM "Program the store" = CHECK_ID, ERASE_STORE, PROGRAM_STORE, VERIFY_STORE OPTIONAL, LEAVE;
ACTION VERIFY = CHECK_ID, VERIFY_STORE RECOMMENDED, LEAVE;

DATA DEVICE;
INTEGER WORDS = {WORDS};
BOOLEAN IDCODE[32] = ${IDCODE:08X};
BOOLEAN IDMASK[32] = ${IDMASK:08X};
BOOLEAN IMAGE[WORDS * 32] = ${image};
ENDDATA;

' The version nibble of the IDCODE is not compared.
PROCEDURE CHECK_ID USES DEVICE;
    BOOLEAN SAME;
    IRSCAN 10, $006;
    DRSCAN 32, $00000000, COMPARE IDCODE[31..0], IDMASK[31..0], SAME;
    IF !SAME THEN EXIT 6;
ENDPROC;

PROCEDURE ERASE_STORE;
    IRSCAN 10, $2F2;
    WAIT IDLE, 200 CYCLES, 2000 USEC, IDLE;
ENDPROC;

PROCEDURE PROGRAM_STORE USES DEVICE;
    INTEGER I;
    IRSCAN 10, $003;
    DRSCAN 16, $0000;
    IRSCAN 10, $2F4;
    FOR I = 0 TO WORDS - 1;
        DRSCAN 32, IMAGE[I * 32 + 31 .. I * 32];
        WAIT 10 CYCLES;
    NEXT I;
ENDPROC;

PROCEDURE VERIFY_STORE USES DEVICE;
    INTEGER I;
    BOOLEAN ALL_SAME = 1;
    BOOLEAN WORD_SAME;
    BOOLEAN READ[32];
    IRSCAN 10, $003;
    DRSCAN 16, $0000;
    IRSCAN 10, $205;
    FOR I = 0 TO WORDS - 1;
        DRSCAN 32, $00000000, CAPTURE READ[31..0], COMPARE IMAGE[I * 32 + 31 .. I * 32], $FFFFFFFF, WORD_SAME;
        IF !WORD_SAME THEN ALL_SAME = 0;
    NEXT I;
    IF !ALL_SAME THEN EXIT 11;
ENDPROC;

PROCEDURE LEAVE;
    IRSCAN 10, $3FF;
    STATE RESET IDLE;
ENDPROC;

CRC 0000;
"""


LANGUAGE = """' Each action exits with the code its name ends in when the feature works.
ACTION PRECEDENCE_14 = PRECEDENCE;
ACTION PARENTHESES_20 = PARENTHESES;
ACTION OPERATORS_1 = OPERATORS;
ACTION FOR_55 = FOR_SUM;
ACTION STEP_30 = FOR_STEP;
ACTION EMPTY_FOR_7 = EMPTY_FOR;
ACTION INTEGER_ARRAY_9 = INTEGER_ARRAY;
ACTION SLICES_5 = SLICES;
ACTION CALL_4 = OUTER;
ACTION OPTIONAL_3 = SKIPPED OPTIONAL, THREE;
ACTION DATA_12 = USES_DATA;
ACTION FUNCTIONS_25 = FUNCTIONS;
ACTION CLEAN_0 = NOTHING;
ACTION LOCALS_2 = FRESH_LOCAL, FRESH_LOCAL, LOCAL_COUNT;
ACTION SCANS_1 = SCANS;

DATA TABLE;
INTEGER N = 3;
INTEGER VALUES[N + 1] = 1, 2, 4;
BOOLEAN PATTERN[8] = #00000101;
ENDDATA;

PROCEDURE PRECEDENCE;
    EXIT 2 + 3 * 4;
ENDPROC;

PROCEDURE PARENTHESES;
    EXIT (2 + 3) * 4;
ENDPROC;

PROCEDURE OPERATORS;
    INTEGER A = 6;
    IF (A & 3) == 2 && (A | 1) == 7 && (A ^ 5) == 3 && (A << 2) == 24 && (A >> 1) == 3 && A % 4 == 2 && -A / 4 == -1 && ~0 == -1 && !0 && A != 5 && A >= 6 && A <= 6 && A > 5 && A < 7 || 0 THEN EXIT 1;
    EXIT 99;
ENDPROC;

PROCEDURE FOR_SUM;
    INTEGER I;
    INTEGER SUM = 0;
    FOR I = 1 TO 10;
        LET SUM = SUM + I;
    NEXT I;
    EXIT SUM;
ENDPROC;

PROCEDURE FOR_STEP;
    INTEGER I;
    INTEGER J;
    INTEGER SUM = 0;
    FOR I = 10 TO 1 STEP -4;
        FOR J = 0 TO 1;
            SUM = SUM + I;
        NEXT J;
    NEXT I;
    EXIT SUM - 6;
ENDPROC;

PROCEDURE EMPTY_FOR;
    INTEGER I;
    FOR I = 5 TO 4;
        EXIT 99;
    NEXT I;
    EXIT 7;
ENDPROC;

PROCEDURE INTEGER_ARRAY;
    INTEGER A[4] = 3, 1, 4;
    A[3] = A[0] + A[2] + A[3];
    EXIT A[3] + A[1] + A[3] - 6;
ENDPROC;

' [high..low] keeps the order, [low..high] reverses it.
PROCEDURE SLICES;
    BOOLEAN B[8] = $C5;
    BOOLEAN R[4];
    R[3..0] = B[0..3];
    IF R[0] == 0 && R[1] == 1 && R[2] == 0 && R[3] == 1 && B[7] && !B[3] THEN EXIT 5;
    EXIT 99;
ENDPROC;

PROCEDURE OUTER;
    CALL INNER;
    EXIT 99;
ENDPROC;

PROCEDURE INNER;
    EXIT 4;
ENDPROC;

PROCEDURE SKIPPED;
    EXIT 99;
ENDPROC;

PROCEDURE THREE;
    EXIT 3;
ENDPROC;

PROCEDURE USES_DATA USES TABLE;
    EXIT VALUES[0] + VALUES[1] + VALUES[2] + VALUES[N] + PATTERN[0] * 4 + PATTERN[2] + PATTERN[1];
ENDPROC;

PROCEDURE FUNCTIONS;
    EXIT LOG2(9) * 5 + SQRT(26) + INT(0);
ENDPROC;

PROCEDURE NOTHING;
    PRINT "nothing";
ENDPROC;

' Each call starts with fresh locals.
PROCEDURE FRESH_LOCAL;
    INTEGER C = 0;
    C = C + 1;
    IF C != 1 THEN EXIT 98;
ENDPROC;

PROCEDURE LOCAL_COUNT;
    DONE: EXIT 2;
ENDPROC;

' The instruction register captures ...01; the instruction takes effect on the way to the data scan, and
' the IDCODE (...5D) read in reverse order ends with its bit 0.
PROCEDURE SCANS;
    BOOLEAN IR[10];
    BOOLEAN ID[32];
    BOOLEAN SAME;
    IRSTOP IRPAUSE;
    IRSCAN 10, $006, CAPTURE IR[9..0];
    DRSTOP DRPAUSE;
    DRSCAN 32, $00000000, CAPTURE ID[0..31], COMPARE $0A1B3C5D, $0FFFFFFF, SAME;
    STATE IDLE;
    IF IR[0] && !IR[1] && SAME && ID[31] && !ID[30] && ID[29] THEN EXIT 1;
    EXIT 99;
ENDPROC;
"""


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "Jam")
    os.makedirs(folder, exist_ok=True)
    generator = random.Random(69)
    words = [generator.getrandbits(32) for _ in range(WORDS)]
    with open(os.path.join(folder, "logic.jam"), "w") as out:
        out.write(logic(words))
    with open(os.path.join(folder, "logic.words"), "w") as out:
        out.write("".join("%08X\n" % w for w in words))
    with open(os.path.join(folder, "language.jam"), "w") as out:
        out.write(LANGUAGE)
    for name, size in (("TethraProgrammer.hex", 0x300), ("Tethra1.hex", 0x500)):
        with open(os.path.join(folder, name), "w") as out:
            out.write(hex_image(bytes(generator.getrandbits(8) for _ in range(size))))


if __name__ == "__main__":
    main()
