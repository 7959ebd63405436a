#!/bin/sh
# Installs the Debian 12 packages that a job needs, when they are missing.
# Usage: scripts/install-deps.sh PROFILE...
#   build    the library
#   test     the test suite and the benchmarks
#   tools    the Tesseract host and the nvorient command, with language data
#            (and libjpeg-turbo's TurboJPEG for turning JPEG files losslessly,
#            libpng for decoding huge PNG pages row by row, Poppler for
#            rendering PDF pages, qpdf for setting their rotation)
#   windows  the Windows DLL (mingw-w64) and Wine to run its tests
#   fuzz     clang with libFuzzer and the sanitizer runtimes
#   samples  what scripts/make-samples.py needs to render the sample pages
#   ocrmypdf the tests with the real tools: Debian's OCRmyPDF (the plugin's
#            host), Poppler's and qpdf's commands, pikepdf, img2pdf, pytest,
#            and venv/pip/setuptools to install the plugin offline
#   eval     the evaluation against Tesseract OSD: Python with PIL, NumPy and
#            matplotlib, CJK fonts, Debian's CJK manual pages and Korean FAQ
#   eval-fonts  Debian's other CJK faces, for corpora drawn with
#            `eval/make_corpus.py --fonts other`, and fontTools to read
#            which characters each face has
#   python   the Python module's tests and its batch recipes: pytest, NumPy,
#            PIL, pip and setuptools (offline installs), Dask distributed,
#            GNU parallel
# As root it runs apt-get; otherwise it prints the exact install line.
set -eu

pkgs=""
for profile in "$@"; do
  case "$profile" in
    build) pkgs="$pkgs cmake make g++ pkg-config binutils" ;;
    test)  pkgs="$pkgs cmake make g++ pkg-config binutils libgtest-dev libgmock-dev libbenchmark-dev valgrind
                  libleptonica-dev libopencv-core-dev" ;;
    tools) pkgs="$pkgs cmake make g++ pkg-config libtesseract-dev libleptonica-dev libturbojpeg0-dev libpng-dev libtiff-dev
                  libpoppler-cpp-dev libqpdf-dev tesseract-ocr
                  tesseract-ocr-jpn tesseract-ocr-jpn-vert tesseract-ocr-chi-sim tesseract-ocr-chi-sim-vert
                  tesseract-ocr-chi-tra tesseract-ocr-chi-tra-vert tesseract-ocr-kor tesseract-ocr-kor-vert" ;;
    windows) pkgs="$pkgs g++-mingw-w64-x86-64 wine64" ;;
    fuzz)  pkgs="$pkgs clang libclang-rt-14-dev pkg-config libleptonica-dev libturbojpeg0-dev libpng-dev libtiff-dev" ;;
    samples) pkgs="$pkgs python3 python3-pil fonts-noto-cjk manpages-ja manpages-zh" ;;
    ocrmypdf) pkgs="$pkgs python3 ocrmypdf tesseract-ocr-osd tesseract-ocr-jpn poppler-utils qpdf python3-pikepdf
                  python3-img2pdf python3-pil python3-pytest python3-venv python3-pip python3-setuptools
                  python3-wheel" ;;
    eval)  pkgs="$pkgs python3 python3-pil python3-numpy python3-matplotlib tesseract-ocr tesseract-ocr-osd
                  fonts-noto-cjk fonts-ipafont-gothic fonts-ipafont-mincho fonts-ipaexfont-gothic
                  fonts-ipaexfont-mincho manpages-ja manpages-zh debian-faq-ko" ;;
    eval-fonts) pkgs="$pkgs python3-fonttools fonts-arphic-uming fonts-arphic-ukai fonts-arphic-gkai00mp
                  fonts-arphic-bkai00mp fonts-cwtex-kai fonts-wqy-zenhei fonts-wqy-microhei fonts-seto
                  fonts-takao-mincho fonts-takao-gothic fonts-vlgothic fonts-horai-umefont fonts-hanazono
                  fonts-mplus fonts-kouzan-mouhitsu fonts-klee fonts-unfonts-core fonts-nanum fonts-baekmuk" ;;
    python) pkgs="$pkgs python3 python3-pytest python3-numpy python3-pil python3-pip python3-setuptools
                  python3-distributed parallel pkg-config" ;;
    *) echo "install-deps: unknown profile '$profile'" >&2; exit 2 ;;
  esac
done

missing=""
for p in $pkgs; do
  case " $missing " in *" $p "*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
else
  echo "missing Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
