// Registers the reading fonts' regular upright faces (every unicode-range subset of each
// family; the variable weight range where the family has one). Italics and the other static
// weights are left out: the reader draws body text upright and synthesises the rest.
// The font-manifest plugin (vite-font-manifest.ts) keeps only the WOFF2 source of each face
// and lists the emitted files for the core's text measurement.
import '@fontsource-variable/lexend/wght.css';
import '@fontsource/atkinson-hyperlegible/400.css';
import '@fontsource/opendyslexic/400.css';
import '@fontsource-variable/literata/wght.css';
import '@fontsource-variable/eb-garamond/wght.css';
import '@fontsource-variable/cormorant-garamond/wght.css';
import '@fontsource-variable/crimson-pro/wght.css';
import '@fontsource-variable/source-serif-4/wght.css';
import '@fontsource-variable/noto-serif/wght.css';
import '@fontsource-variable/cinzel/wght.css';
import '@fontsource-variable/inter/wght.css';
import '@fontsource-variable/source-sans-3/wght.css';
import '@fontsource/lxgw-wenkai-tc/400.css';
import '@fontsource/lxgw-marker-gothic/400.css';
import '@fontsource-variable/noto-serif-sc/wght.css';
import '@fontsource-variable/noto-sans-sc/wght.css';
import '@fontsource-variable/noto-serif-jp/wght.css';
import '@fontsource-variable/noto-serif-kr/wght.css';
import '@fontsource-variable/jetbrains-mono/wght.css';
import '@fontsource-variable/fira-code/wght.css';
