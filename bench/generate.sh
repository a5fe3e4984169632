#!/bin/sh
# Writes benchmark input: one large question list of at least SIZE_MB
# megabytes and COUNT small question lists, mixing every layout, question
# type and element of the format.
#   sh bench/generate.sh OUTDIR [SIZE_MB] [COUNT]
set -eu
OUT=${1:?output folder}
SIZE_MB=${2:-50}
COUNT=${3:-2000}
mkdir -p "$OUT/small"

# gen(min_bytes, files, folder): `files` question lists of at least
# min_bytes bytes each, written to folder/listNNNNN.xml, or a single one on
# standard output when `files` is 0.
gen() {
    awk -v minbytes="$1" -v files="$2" -v dir="$3" '
    function out(s) {
        if (target == "") print s; else print s > target
        bytes += length(s) + 1
    }
    function para(i,   s, k) {
        s = "Question " i ": consider the statement about topic " (i % 97) " and the case study that follows."
        for (k = 0; k < 3; k++) s = s " Sentence " k " of the explanation gives the background for item " (i * 7 + k) % 1000 "."
        return s
    }
    BEGIN {
        split("MC TF YNA FITB NUMERIC", types, " ")
        split("MULTIPLE_CHOICE tf yes_no_abstain FILL_IN_THE_BLANK fitb_numeric", longtypes, " ")
        letters = "ABCDEFGHIJ"
        if (files == 0) { target = ""; list(0) }
        for (f = 0; f < files; f++) {
            target = sprintf("%s/list%05d.xml", dir, f)
            list(f * 10)
            close(target)
        }
    }
    function list(first,   i, t, type, attrs, n, k, l, extra, sattr) {
        bytes = 0
        out("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
        out("<QUESTIONLIST label=\"Benchmark\" comment=\"generated\" mode=\"continuous\">")
        for (i = first; bytes < minbytes; i++) {
            t = (i % 5) + 1
            type = (i % 2) ? types[t] : longtypes[t]
            attrs = " type=\"" type "\""
            if (i % 11 != 0) attrs = attrs " layout=\"LAYOUT" (i % 10) + 1 "\""
            if (i % 3 == 0) attrs = attrs " time=\"" (i % 5) ":" sprintf("%02d", i % 60) "\""
            if (i % 4 == 0) attrs = attrs " chances=\"" (i % 10) "\""
            if (i % 6 == 0) attrs = attrs " response_type=\"" ((i % 12) ? "N" : "letters") "\""
            out("  <QUESTION" attrs ">")
            if (i % 7 == 0)
                out("    <BODY>" para(i) " Is <b>this</b> <i>right</i>?</BODY>")
            else
                out("    <BODY>" para(i) " Is &lt;b&gt;this&lt;/b&gt; right?</BODY>")
            if (i % 3 == 0) out("    <IMAGE width=\"" (i % 900) "\">\n      images/figure" i ".png\n    </IMAGE>")
            if (t == 1) {
                n = (i % 13 == 0) ? 0 : 2 + (i % 9)
                for (k = 1; k <= n; k++) {
                    l = substr(letters, k, 1)
                    extra = (k == 1 + i % n) ? " correct=\"yes\"" : ""
                    if (k == 2) extra = extra " font=\"arial\" font_size=\"3\""
                    if (k == 3) extra = extra " image=\"choice" i ".png\" points=\"0.5\""
                    if (k == 4) extra = extra " label=\"(" k ")\""
                    out("    <" l extra ">Choice " l " of question " i ": an answer text of moderate length</" l ">")
                }
            } else if (t == 2) {
                if (i % 4) { out("    <A correct=\"T\">True, as stated</A>"); out("    <B>False</B>") }
                out("    <C>ignored third choice</C>")
            } else if (t == 3) {
                if (i % 4) { out("    <A>Yes</A>"); out("    <B correct=\"true\">No</B>"); out("    <C>Abstain</C>") }
            } else if (t == 4) {
                out("    <ANSWER>answer" i "</ANSWER>")
                out("    <ANSWER correct=\"no\" points=\"-1\">wrong" i "</ANSWER>")
                out("    <ANSWER>Synonym " i "</ANSWER>")
            } else {
                out("    <ANSWER tolerance=\"0.05\">" (i % 1000) / 10 "</ANSWER>")
                out("    <ANSWER>" i "</ANSWER>")
            }
            if (i % 2 == 0) {
                sattr = (i % 4 == 0) ? " file=\"solutions/s" i ".pdf\"" : ""
                if (i % 8 == 0) sattr = sattr " image=\"solutions/s" i ".png\""
                out("    <SOLUTION" sattr ">The solution of question " i " explains the reasoning step by step.</SOLUTION>")
            }
            if (i % 5 == 0) out("    <LABEL>Q" i "</LABEL>")
            if (i % 9 == 0) out("    <COMMENT>reviewed</COMMENT>")
            if (i % 17 == 0) out("    <NOTES><P>unknown element with <B>children</B></P></NOTES>")
            out("  </QUESTION>")
        }
        out("</QUESTIONLIST>")
    }'
}

gen $((SIZE_MB * 1024 * 1024)) 0 "" > "$OUT/large.xml"
if [ "$COUNT" -gt 0 ]; then gen 4000 "$COUNT" "$OUT/small"; fi
