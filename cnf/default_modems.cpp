// SPDX-License-Identifier: MIT
// The modem definition files of a new BBS: MDMS.IXT and the .MDM files it
// names, for the modem types a sysop is likely to have. Written from the
// common Hayes AT command set; the numeric connect codes above 2400 bps
// differ between chipsets, which the files say where it matters.
#include <string>

#include "cnf/cnf_io.h"
#include "cnf/defaults.h"
#include "dosfs/dosfs_replace.h"

namespace {

// One file to write: its name in the target directory and its text.
struct default_file {
    const char* name;
    const char* text;  // lines ended by '\n'; written with CR LF
};

// MDMS.IXT pairs each description line with the base name of a .MDM file in this table. The
// INCLUDE lines chain V90 onto V34, V34 onto V32BIS and V32BIS onto GENERIC, so each later file
// states only what it changes.
const default_file MODEM_FILES[] = {
    {"MDMS.IXT",
     "Generic Hayes Compatible (2400 bps)\n"
     "GENERIC\n"
     "V.32bis Modem (14400 bps)\n"
     "V32BIS\n"
     "V.34 Modem (28800/33600 bps)\n"
     "V34\n"
     "V.90/V.92 Modem (56000 bps)\n"
     "V90\n"
     "Virtual Modem / Telnet Bridge\n"
     "TELNET\n"},
    {"GENERIC.MDM",
     "# Generic Hayes compatible modem, up to 2400 bps.\n"
     "#\n"
     "# In the strings | sends a carriage return and ~ waits half a second.\n"
     "# AT&F factory settings, E0 no echo, V0 numeric responses, X4 extended\n"
     "# responses, &C1 carrier detect follows the carrier, &D2 dropping DTR\n"
     "# hangs up, S0=0 no auto-answer (the BBS answers itself).\n"
     "\n"
     "COM_RATE\t2400\n"
     "LOCKED_RATE\tNO\n"
     "FLOW_CONTROL\tNONE\n"
     "CALLER_ID\tNO\n"
     "DROP_DTR\tYES\n"
     "\n"
     "INIT_STR\tAT&FE0V0X4&C1&D2S0=0|\n"
     "TERM_INIT\tATE1V1|\n"
     "DIAL_STR\tATDT\n"
     "OFFHOOK_STR\tATH1|\n"
     "ANSWER_STR\tATA|\n"
     "HANGUP_STR\t~~~+++~~~ATH0|\n"
     "\n"
     "# Numeric connect codes of the basic Hayes set.\n"
     "#\tcode\tcps\trate\tdescription\n"
     "RESULT\t1\t25\t300\t300\n"
     "RESULT\t5\t110\t1200\t1200\n"
     "RESULT\t10\t230\t2400\t2400\n"},
    {"V32BIS.MDM",
     "# V.32bis modem (14400 bps) with V.42 error correction and V.42bis\n"
     "# compression: the serial port stays at 38400 bps with RTS/CTS flow\n"
     "# control (&K3). The other strings and the codes up to 2400 bps come\n"
     "# from GENERIC.MDM; what follows the INCLUDE overrides it.\n"
     "\n"
     "INCLUDE GENERIC\n"
     "\n"
     "COM_RATE\t38400\n"
     "LOCKED_RATE\tYES\n"
     "FLOW_CONTROL\tBOTH\n"
     "INIT_STR\tAT&FE0V0X4&C1&D2&K3S0=0|\n"
     "\n"
     "# The usual connect codes of V.32bis modems; if a connection shows the\n"
     "# wrong rate, compare with the result code table of your modem's manual.\n"
     "RESULT\t11\t460\t4800\t4800\n"
     "RESULT\t12\t950\t9600\tV.32\n"
     "RESULT\t13\t690\t7200\tV.32bis\n"
     "RESULT\t14\t1150\t12000\tV.32bis\n"
     "RESULT\t15\t1400\t14400\tV.32bis\n"},
    {"V34.MDM",
     "# V.34 modem (28800 bps; V.34+ 33600 bps). The serial port stays at\n"
     "# 115200 bps. Settings and codes up to 14400 bps come from V32BIS.MDM.\n"
     "\n"
     "INCLUDE V32BIS\n"
     "\n"
     "COM_RATE\t115200\n"
     "\n"
     "# Connect codes as most V.34 chipsets number them; other modems use\n"
     "# other numbers: see the result code table of your modem's manual.\n"
     "RESULT\t59\t1600\t16800\tV.34\n"
     "RESULT\t16\t1850\t19200\tV.34\n"
     "RESULT\t61\t2050\t21600\tV.34\n"
     "RESULT\t62\t2300\t24000\tV.34\n"
     "RESULT\t63\t2550\t26400\tV.34\n"
     "RESULT\t64\t2750\t28800\tV.34\n"
     "RESULT\t91\t3000\t31200\tV.34+\n"
     "RESULT\t84\t3250\t33600\tV.34+\n"},
    {"V90.MDM",
     "# V.90/V.92 modem. On an ordinary phone line a modem that answers calls\n"
     "# connects at V.34 rates at most (56000 bps needs a digital line at the\n"
     "# answering end), so the codes of V34.MDM apply. Caller ID is switched\n"
     "# on with AT+VCID=1, which most of these modems know.\n"
     "\n"
     "INCLUDE V34\n"
     "\n"
     "CALLER_ID\tYES\n"
     "SPEC_INIT\tAT+VCID=1|\n"},
    {"TELNET.MDM",
     "# A virtual modem: a program that stands in for a modem on the node's\n"
     "# serial port (or FOSSIL channel) and connects telnet calls to it. It\n"
     "# takes the common AT commands and reports each call as CONNECT\n"
     "# (numeric code 1, X0); the rate shown is nominal.\n"
     "\n"
     "COM_RATE\t115200\n"
     "LOCKED_RATE\tYES\n"
     "FLOW_CONTROL\tBOTH\n"
     "CALLER_ID\tNO\n"
     "DROP_DTR\tYES\n"
     "\n"
     "INIT_STR\tATZ|~ATE0V0X0S0=0|\n"
     "TERM_INIT\tATE1V1|\n"
     "DIAL_STR\tATDT\n"
     "OFFHOOK_STR\tATH1|\n"
     "ANSWER_STR\tATA|\n"
     "HANGUP_STR\t~~~+++~~~ATH0|\n"
     "\n"
     "RESULT\t1\t11000\t57600\tTelnet\n"},
};

// Each LF becomes CR LF as it is copied: "A\nB\n" is written as "A\r\nB\r\n". The texts hold no CR
// of their own, so none is doubled.
bool write_text_file(const std::string& path, const char* text) {
    std::string bytes;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') bytes += '\r';
        bytes += *p;
    }
    // Replaced whole, only once the new contents are complete on the disk.
    return dos_replace_file(path, bytes.data(), bytes.size(), "", 0);
}

}  // namespace

// The name is appended to dir as it is, so dir must already end with a path separator. Writing
// stops at the first failure and files written before it stay on disk; error is set only then,
// with the file's name and dos_last_error_text().
bool write_default_modem_files(const std::string& dir, std::string* error) {
    for (const default_file& file : MODEM_FILES) {
        if (!write_text_file(dir + file.name, file.text)) {
            *error = std::string("cannot write ") + file.name + ": " + dos_last_error_text();
            return false;
        }
    }
    return true;
}
