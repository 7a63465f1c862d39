# SPDX-License-Identifier: BSD-2-Clause
# bash completion for txw2dec, txw2mux and txw2info: options, and the files
# each option or input takes. Installed once per command name, so that
# bash-completion loads it on the first Tab after any of the three.

_txw2_complete() {
  local cur prev words cword
  _init_completion || return

  case $1 in
    txw2dec)
      case $prev in
        -o) _filedir '@(png|ppm|pgm|pnm|nut|rgb)'; return ;;
        -f) COMPREPLY=($(compgen -W 'nut' -- "$cur")); return ;;
        --descriptor) _filedir; return ;;
        --bpp) COMPREPLY=($(compgen -W '24 8 12 16' -- "$cur")); return ;;
        --sampling) COMPREPLY=($(compgen -W '111111 112222 114444' -- "$cur")); return ;;
        --qsel) COMPREPLY=($(compgen -W '0 1 2 3 4 5 6' -- "$cur")); return ;;
        --simd) COMPREPLY=($(compgen -W '0 1 2' -- "$cur")); return ;;
        --width | --height | --frames | --threads | --repeat | --reduce | --region | --layers) return ;;
      esac
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-o -f --descriptor --width --height --bpp --sampling --qsel --frames
                                 --threads --repeat --simd --reduce --region --layers --no-check -q --help
                                 --version' -- "$cur"))
      else
        _filedir
      fi
      ;;
    txw2mux)
      case $prev in
        -o) _filedir '@(avi|txw2)'; return ;;
        --descriptor-out) _filedir; return ;;
        --qsel) COMPREPLY=($(compgen -W '0 1 2 3 4 5 6' -- "$cur")); return ;;
        --fps) COMPREPLY=($(compgen -W '25 24 30 50 60 29.97 30000/1001' -- "$cur")); return ;;
      esac
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-o --descriptor-out --qsel --fps --ycbcr -q --help --version' -- "$cur"))
      else
        _filedir '@(j2k|j2c|jp2|J2K|J2C|JP2)'
      fi
      ;;
    txw2info)
      case $prev in
        --descriptor) _filedir; return ;;
        --bpp) COMPREPLY=($(compgen -W '24 8 12 16' -- "$cur")); return ;;
        --sampling) COMPREPLY=($(compgen -W '111111 112222 114444' -- "$cur")); return ;;
        --qsel) COMPREPLY=($(compgen -W '0 1 2 3 4 5 6' -- "$cur")); return ;;
        --frame | --width | --height) return ;;
      esac
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--frame --descriptor --width --height --bpp --sampling --qsel --json --help
                                 --version' -- "$cur"))
      else
        _filedir
      fi
      ;;
  esac
} &&
  complete -F _txw2_complete txw2dec txw2mux txw2info
