com.yrtgames.ski
