#!/usr/bin/env bash
# Makes the fuzz targets' seed corpora: a few small streams from ffmpeg, each cut to a few KB and
# put behind the control bytes the target reads first. Usage: fuzz-seeds.sh OUTDIR
set -euo pipefail
out=$1
work="$out/.sources"
rm -rf "$out"
mkdir -p "$work"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
picture=(-f lavfi -i testsrc=size=160x120:rate=25)
sound=(-f lavfi -i sine=frequency=1000:sample_rate=48000)
ff -f lavfi -i testsrc=size=720x576:rate=25 "${sound[@]}" -t 0.08 -target pal-dv "$work/pal.dv"
ff -f lavfi -i testsrc=size=720x480:rate=30000/1001 "${sound[@]}" -t 0.07 -target ntsc-dv "$work/ntsc.dv"
ff "${picture[@]}" "${sound[@]}" -t 0.2 -c:v mpeg2video -c:a mp2 -f mpegts "$work/av.ts"
ff "${picture[@]}" "${sound[@]}" -t 0.2 -c:v mpeg2video -c:a mp2 -f vob "$work/av.ps"
# A damaged tape: one packet in eight hit by 8 byte overwrites (headers included), from a fixed
# linear congruential sequence, so the seed is the same bytes on every machine.
perl -e 'binmode STDIN; binmode STDOUT; local $/; my $d = <STDIN>; my $x = 12345;
    sub r { $x = ($x * 1103515245 + 12345) % 2147483648; return $x >> 8; }
    for (my $p = 0; ($p + 1) * 188 <= length $d; ++$p) {
        next if r() % 8;
        substr($d, $p * 188 + r() % 188, 1) = chr(r() % 256) for 1 .. 8;
    }
    print $d;' <"$work/av.ts" >"$work/av-damaged.ts"
ff "${picture[@]}" -frames:v 2 -c:v mjpeg -f mjpeg "$work/pictures.mjpeg"
ff -f lavfi -i testsrc=size=32x16:rate=25 -frames:v 4 -pix_fmt yuyv422 -f rawvideo "$work/pictures.yuyv"
ff "${picture[@]}" "${sound[@]}" -t 0.2 -c:v mjpeg -c:a pcm_s16le -f avi "$work/av.avi"
ff "${picture[@]}" "${sound[@]}" -t 0.2 -c:v mpeg4 -c:a aac -movflags +faststart -f mp4 "$work/av.mp4"

# seed TARGET NAME CONTROL-BYTES (printf escapes) SOURCE [BYTES [SKIP]]: the control bytes, then
# BYTES of SOURCE after its first SKIP.
seed() {
    local target=$1 name=$2 control=$3 source=$4 bytes=${5:-4096} skip=${6:-0}
    mkdir -p "$out/$target"
    {
        printf "$control"
        [ "$source" = - ] || head -c $((skip + bytes)) "$work/$source" | tail -c +$((skip + 1))
    } >"$out/$target/$name"
}

seed capture_dv_fuzz pal '\x8c\xa0\x00\x00\x8c\xa0\x01' pal.dv 8192
seed capture_dv_fuzz ntsc '\x8c\xa0\x00\x00\x8c\xa0\x00' ntsc.dv 8192
seed capture_dv_fuzz wrapped '\x0f\xa0\x0c\x00\x08\x00\x01' pal.dv 4096
seed capture_ts_fuzz whole '\x00\x00\x00\x00' av.ts
seed capture_ts_fuzz polls '\x01\x07\x00\x10' av.ts
seed mediakit_fuzz ts-video '\x00\x12\x34\x56' av.ts
seed mediakit_fuzz ps-audio '\x01\x01\x02\x03' av.ps
seed mediakit_fuzz ps-video '\x02\x10\x20\x30' av.ps
seed decoder_input_fuzz ts '\x40\x47\x00\x00\x01' av.ts 1024
seed decoder_input_fuzz ps '\xf0\x00\x00\x01\xba' av.ps 1024
seed decoder_demuxer_fuzz ts-file '\x00\x00' av.ts
seed decoder_demuxer_fuzz ts-live '\x01\xbb' av.ts
seed decoder_demuxer_fuzz ts-damaged '\x00\x00' av-damaged.ts 8192
seed decoder_demuxer_fuzz ps-file '\x00\x00' av.ps
seed decoder_demuxer_fuzz ps-live '\x05\x40' av.ps
seed decoder_ts_parser_fuzz file '\x00\x00' av.ts
seed decoder_ts_parser_fuzz live '\x01\xbb' av.ts
seed decoder_ts_parser_fuzz changes '\x04\x00' av.ts
seed decoder_ts_parser_fuzz damaged '\x04\x00' av-damaged.ts 8192
seed decoder_ps_parser_fuzz file '\x00\x00' av.ps
seed decoder_ps_parser_fuzz live '\x01\x80' av.ps
# Shape, AAUX byte, then edits (kind and length, 24-bit position, the bytes).
seed decoder_dv_splitter_fuzz pal '\x00\x00' -
seed decoder_dv_splitter_fuzz ntsc-stereo '\x03\x00' -
seed decoder_dv_splitter_fuzz edited '\x00\x00\x06\x00\x10\x00\xff\x01\x01\x00\x00\x40\x01\x00\x20' -
seed decoder_dv_splitter_fuzz dv-bytes '\x00\x00' pal.dv 2048
seed decoder_picture_splitter_fuzz mjpeg '\x84\x00\x40\xa0\x78' pictures.mjpeg
seed decoder_picture_splitter_fuzz yuyv '\x04\x00\x40\x20\x10' pictures.yuyv
# The splitter puts the file's magic bytes in front itself.
seed decoder_file_splitter_fuzz avi '\x00\x00' av.avi 4096 12
seed decoder_file_splitter_fuzz mp4 '\x01\x00' av.mp4 4096 12
rm -rf "$work"
