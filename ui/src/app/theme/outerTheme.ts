import { createTheme } from '@mui/material/styles';

export const outerTheme = createTheme({
  typography: {
    fontFamily: 'Montserrat, sans-serif',
    body1: { fontWeight: 400 },
    body2: { fontWeight: 700 },
  },
});
