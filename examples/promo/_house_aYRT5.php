com.yrtgames.orca
